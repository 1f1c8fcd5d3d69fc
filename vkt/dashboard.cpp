/*
 * Builds a panel of texts and bars once, then redraws it from the plain reading fields every late
 * frame. When a car is set, on_late_frame first copies its state over those fields; either way
 * refresh() turns them into texts, fills and colours. The widget pointers made in on_create are
 * what refresh() writes through.
 */
#include "vkt/dashboard.h"

#include <cmath>

#include "engine/core/engine.h"
#include "vkt/car_state.h"
#include "vkt/units.h"

namespace {

engine::SceneObject& widget(engine::SceneObject& parent, const char* name, engine::Vec2 anchor_min,
                            engine::Vec2 anchor_max) {
  auto& o = engine::create_object(name, &parent);
  auto& rp = o.add_component<engine::RectPlacement>();
  rp.anchor_min = anchor_min;
  rp.anchor_max = anchor_max;
  rp.size = {0, 0};
  return o;
}

engine::TextLabel& label(engine::SceneObject& o, float size, bool bold) {
  auto& t = o.add_component<engine::TextLabel>();
  t.font_size = size;
  t.bold = bold;
  return t;
}

// Returns the inner fill, not the dark backing, so refresh() can change fill and colour while the
// backing stays as it is.
engine::Image* bar(engine::SceneObject& parent, const char* name, float y0, float y1, engine::Vec4 fill_color) {
  auto& back = widget(parent, name, {0.05f, y0}, {0.95f, y1});
  back.add_component<engine::Image>().color = {0, 0, 0, 0.45f};
  auto& fill = widget(back, "Fill", {0, 0}, {1, 1});
  auto& img = fill.add_component<engine::Image>();
  img.color = fill_color;
  return &img;
}

}  // namespace

std::string VKT_Dashboard::gear_text(int g) {
  if (g < 0) return "R";
  if (g == 0) return "N";
  return std::to_string(g);
}

void VKT_Dashboard::on_create() {
  engine::SceneObject& root = widgetRoot ? *widgetRoot : object();
  // A placement already on the root is kept, so a dashboard positioned beforehand stays where it
  // was put.
  if (!root.get_component<engine::RectPlacement>())
    root.add_component<engine::RectPlacement>().place({0.5f, 1.0f}, {0, -20}, {420, 260});
  auto& panel = widget(root, "DashPanel", {0, 0}, {1, 1});
  panel.add_component<engine::Image>().color = {0.05f, 0.06f, 0.08f, 0.55f};
  auto& sp = widget(panel, "DashSpeed", {0.05f, 0.05f}, {0.7f, 0.5f});
  speedText = &label(sp, 96, true);
  auto& unit = widget(panel, "DashUnit", {0.05f, 0.48f}, {0.7f, 0.62f});
  unitText = &label(unit, 30, false);
  unitText->text = units::speed_unit_label();
  auto& gr = widget(panel, "DashGear", {0.7f, 0.05f}, {0.95f, 0.62f});
  gearText = &label(gr, 110, true);
  gearText->color = {1.0f, 0.8f, 0.2f, 1};
  rpmBar = bar(panel, "DashRpm", 0.66f, 0.77f, {0.3f, 0.85f, 0.4f, 0.95f});
  boostBar = bar(panel, "DashBoost", 0.785f, 0.825f, {0.3f, 0.6f, 1.0f, 0.95f});
  fuelBar = bar(panel, "DashFuel", 0.84f, 0.94f, {0.95f, 0.65f, 0.2f, 0.95f});
  // Each bar says what it is, on its left end.
  for (const auto& [bar_name, caption] : {std::pair{"DashRpm", "RPM"}, std::pair{"DashFuel", "FUEL"}}) {
    // bar() handed back only the fill, so the backing is looked up by object name. These names
    // must match the ones passed to bar() above; a bar that isn't found goes without a caption.
    engine::SceneObject* b = nullptr;
    for (engine::Node* n : panel.node().children())
      if (n->object().name() == bar_name) b = &n->object();
    if (!b) continue;
    auto& cap = widget(*b, "Caption", {0.02f, 0}, {0.3f, 1});
    auto& t = label(cap, 20, true);
    t.text = caption;
    t.color = {1, 1, 1, 0.9f};
  }
  refresh();
}

void VKT_Dashboard::on_late_frame() {
  if (const VKT_CarState* c = car.get()) {
    speed = c->speed;
    rpm = c->engineRPM;
    maxRpm = c->maxEngineRPM;
    // Direction is tested first because reverse also uses currentGear 0, and it wins over a held
    // neutral. Going forward, currentGear 0 shows as 1.
    gear = c->direction < 0 ? -1 : ((c->NGear || c->direction == 0) ? 0 : c->currentGear + 1);
    fuel = c->fuelTank;
    fuelCapacity = c->fuelTankCapacity;
    // NoS starts at 100 even on a car without boost, so useNOS decides whether the bar shows
    // anything.
    boost = c->useNOS ? c->NoS : 0.0f;
    engine::SceneObject* panel = NoFuelPanel.get();
    // The active_self test avoids activating a panel that is already up on every frame the tank
    // stays low.
    if (panel && c->object().active_in_hierarchy() && c->fuelTank < 1.0f && !panel->active_self())
      panel->set_active(true);
  }
  refresh();
}

void VKT_Dashboard::refresh() {
  // The widgets are all made together in on_create, so this one pointer stands for the whole set.
  if (!speedText) return;
  // In the player's unit (units.h); the reading itself stays in km/h.
  // Each text is made again only when it would read differently (or someone else wrote over it):
  // the dashboard shows every frame, but the number changes a few times a second at most.
  const int shown_speed = static_cast<int>(std::lround(std::fabs(units::speed_in_unit(speed))));
  // shown_speed_ starts at -1, which a rounded absolute value can't equal, so the first call
  // always writes the text.
  if (shown_speed != shown_speed_ || speedText->text != speed_written_) {
    speedText->text = std::to_string(shown_speed);
    speed_written_ = speedText->text;
    shown_speed_ = shown_speed;
  }
  if (const char* unit = units::speed_unit_label(); unitText->text != unit) unitText->text = unit;
  if (gear != shown_gear_ || gearText->text != gear_written_) {
    gearText->text = gear_text(gear);
    gear_written_ = gearText->text;
    shown_gear_ = gear;
  }
  // A zero or negative maxRpm gives an empty bar instead of a division by zero. With the defaults
  // the bar turns red above 0.85 * 7000 = 5950 rpm.
  const float r = maxRpm > 0.0f ? engine::clamp01(rpm / maxRpm) : 0.0f;
  rpmBar->fill = r;
  rpmBar->color = r > redlineFraction ? engine::Vec4{0.95f, 0.2f, 0.15f, 0.95f} : engine::Vec4{0.3f, 0.85f, 0.4f, 0.95f};
  fuelBar->fill = fuelCapacity > 0.0f ? engine::clamp01(fuel / fuelCapacity) : 0.0f;
  boostBar->fill = engine::clamp01(boost / 100.0f);
}
