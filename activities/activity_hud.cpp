#include "activities/activity_hud.h"

#include <algorithm>
#include <string>

#include "activities/circuit_race.h"
#include "activities/minimap.h"
#include "activities/race_arrow.h"
#include "engine/core/engine.h"
#include "engine/platform/content.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shapes.h"

namespace lv = engine::level;

namespace activity_kit {

// ---------------------------------------------------------------------------------------------
// Pieces: flat-shaded shapes and the interface widgets, as the scenes build theirs
// ---------------------------------------------------------------------------------------------

void add_shape(engine::SceneObject& o, Vec3 scale, std::shared_ptr<engine::Mesh> mesh,
               std::shared_ptr<engine::Material> m) {
  o.node().set_local_scale(scale);
  o.add_component<engine::MeshHolder>(std::move(mesh));
  o.add_component<engine::Renderer>().set_material(std::move(m));
}

// ---------------------------------------------------------------------------------------------
// The HUD parts every activity shares, built once per level on the first activity's build
// ---------------------------------------------------------------------------------------------

std::shared_ptr<engine::Material> ActivityHud::colour(const std::string& name, Vec4 rgba) {
  auto it = materials.find(name);
  if (it != materials.end()) return it->second;
  return materials[name] = engine::Material::make(name, rgba);
}

std::shared_ptr<engine::Material> ActivityHud::glow(const std::string& name, Vec4 rgba) {
  auto it = materials.find(name);
  if (it != materials.end()) return it->second;
  auto m = engine::Material::make(name, rgba, engine::MaterialLook::Emissive);
  // A little under the colour itself: the ambient share the look adds by day brings it back.
  m->emission = Vec3{rgba} * 0.85f;
  return materials[name] = m;
}

engine::SceneObject* find_named(const std::string& name) {
  auto all = engine::Engine::current().find_all(name, true);
  return all.empty() ? nullptr : all.front();
}

engine::SceneObject& hud_text(ActivityHud& h, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                              const std::string& t, float font, Vec4 c, bool tagged) {
  engine::TextLabel& l = label(name, *h.hud, anchor, offset, size, t, font);
  l.color = c;
  l.bold = true;
  if (tagged) l.object().set_tag(name);
  return l.object();
}

namespace {

// Shows its group while the driving HUD is out: the cut-scenes hide the object tagged "Dashboard"
// (HideCanvas) and the group goes with it. Without a dashboard in the scene the group stays.
class FollowsTheDashboard : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> group;
  void on_late_frame() override {
    engine::SceneObject* g = group.get();
    if (!g) return;
    if (!dashboard_) dashboard_ = engine::find_with_tag("Dashboard");
    engine::SceneObject* d = dashboard_.get();
    if (d && g->active_self() != d->active_self()) g->set_active(d->active_self());
  }

 private:
  engine::Ref<engine::SceneObject> dashboard_;
};

engine::SceneObject& flash(ActivityHud& h, const std::string& name, bool tagged) {
  engine::SceneObject& f = panel(name, *h.hud, {0.5f, 0.5f}, {0, 0}, {0, 0}, {1, 1, 1, 0.85f});
  f.get_component<engine::RectPlacement>()->stretch();
  if (tagged) f.set_tag(name);
  return f;
}

}  // namespace

// A panel with a title and a body text; returns the panel.
engine::SceneObject& info_panel(ActivityHud& h, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                                const std::string& title, const std::string& body) {
  engine::SceneObject& p = panel(name, *h.hud, anchor, offset, size, kPanel);
  label(name + "Title", p, {0.5f, 0}, {0, 16}, {size.x - 40, 64}, title, 46).bold = true;
  if (!body.empty()) {
    auto& b = label(name + "Body", p, {0.5f, 0}, {0, 90}, {size.x - 60, size.y - 210}, body, 28);
    b.color = {0.85f, 0.87f, 0.9f, 1};
  }
  return p;
}

void close_button(engine::SceneObject& p) {
  engine::Ref<engine::SceneObject> ref(p);
  button("Close" + p.name(), p, {1, 0}, {-16, 16}, {70, 70}, "X", kNeutral, [ref] {
    if (ref) ref->set_active(false);
  }, 34);
}

namespace {

// All active at load (the look-ups by tag find only active objects; the car's set-up and the
// components hide them).
void shared_hud(ActivityHud& h) {
  const Vec4 white{1, 1, 1, 1}, gold = kAccent;
  hud_text(h, "timeleft", {0.5f, 0}, {0, 30}, {700, 80}, "", 56, white, true);
  hud_text(h, "StartCounter", {0.5f, 0.5f}, {0, -120}, {900, 260}, "", 200, gold, true);
  hud_text(h, "CameraSpeedText", {0.5f, 0.5f}, {0, 120}, {800, 120}, "", 90, gold, true);
  hud_text(h, "Notenoughspdtext", {0.5f, 0.5f}, {0, 120}, {1000, 100}, "TOO SLOW - NO REWARD", 64,
           {1, 0.4f, 0.3f, 1}, true);
  hud_text(h, "AddCoinsText", {0.5f, 0.5f}, {0, 220}, {700, 90}, "COIN +300 $", 64, gold, true);
  hud_text(h, "Textplus100", {0.5f, 0.5f}, {0, 220}, {700, 90}, "JUMP +100 $", 64, gold, false).set_active(false);
  hud_text(h, "Textplus1000", {0.5f, 0}, {0, 200}, {700, 90}, "+1000 $", 72, gold, false).set_active(false);
  flash(h, "FlashScreenWhite", true);
  flash(h, "FlashScreen", false).set_active(false);
  auto& group = engine::create_object("HudMapAndSigns", h.hud);
  group.add_component<engine::RectPlacement>().stretch();
  h.map_and_signs = &group;
  h.hud->add_component<FollowsTheDashboard>().group = group;
  // The speed-limit signs, top left under the pause control: the car's GPSTriggers switch them. A
  // limit is a road sign: a white disc in a red ring with the number in black; the end of the
  // limits the same disc in a thin grey ring with the number struck out.
  const char* signs[][2] = {{"Speed50", "50"}, {"Speed70", "70"}, {"Speed80", "80"}, {"NoSpeedLimit", "--"}};
  for (auto& s : signs) {
    const bool end = std::string(s[0]) == "NoSpeedLimit";
    const float size = 96, ring = end ? 5 : 12;
    auto& plate = panel(std::string("Sign") + s[0], group, {0, 0}, {40, 140}, {size, size},
                        end ? Vec4{0.45f, 0.45f, 0.47f, 1} : Vec4{0.86f, 0.08f, 0.08f, 1});
    plate.get_component<engine::Image>()->corner_radius = size * 0.5f;
    const float inner = size - 2 * ring;
    auto& disc = panel(std::string("Sign") + s[0] + "Disc", plate, {0.5f, 0.5f}, {0, 0}, {inner, inner},
                       {0.98f, 0.98f, 0.97f, 1});
    disc.get_component<engine::Image>()->corner_radius = inner * 0.5f;
    auto& t = label(std::string("Sign") + s[0] + "Text", disc, {0.5f, 0.5f}, {0, 0}, {inner, inner}, s[1], end ? 40 : 42);
    t.bold = true;
    t.color = end ? Vec4{0.35f, 0.35f, 0.37f, 1} : Vec4{0.05f, 0.05f, 0.05f, 1};
    plate.set_active(end);
  }
  // The circuit's countdown text and clock.
  hud_text(h, "CircuitText", {0.5f, 0.5f}, {0, -120}, {900, 260}, "", 200, gold, false).set_active(false);
  auto& clock = panel("CircuitRace1TimerText", *h.hud, {0.5f, 0}, {0, 120}, {300, 90}, kPanel);
  label("SecondsLeftCircuitRace1", clock, {0.5f, 0.5f}, {0, 0}, {280, 80}, "", 56).bold = true;
  clock.set_active(false);
  auto& timer = h.hud->add_component<Timer>();
  timer.SecondsLeftCircuitRace1 = clock.find_child("SecondsLeftCircuitRace1")->get_component<engine::TextLabel>();
  timer.set_enabled(false);  // the race's start switches it on
}

}  // namespace

ActivityHud& hud_of(lv::Build& b) {
  ActivityHud& h = b.shared<ActivityHud>();
  if (!h.hud) {
    h.hud = b.engine().find_with_tag("CanvasVKT");
    if (!h.hud) {  // a level tried on its own: a canvas of its own
      h.hud = &b.engine().create_object("CanvasVKT");
      h.hud->set_tag("CanvasVKT");
      h.hud->add_component<engine::Canvas>().sort_order = 10;
      h.hud->add_component<engine::RectPlacement>().stretch();
    }
    shared_hud(h);
  }
  return h;
}

// The minimap, top right under the cash: the main roads (the boxes under "Roads" of the city's
// file that are not markings; their merged objects carry no size of their own), the activity
// icons, the car and the next checkpoint.
void ActivityHud::finish(lv::Build&) {
  engine::SceneObject& group = map_and_signs ? *map_and_signs : *hud;
  auto& p = panel("Minimap", group, {1, 0}, {-30, 210}, {420, 165}, {0.05f, 0.07f, 0.06f, 0.75f});
  auto& map = p.add_component<Minimap>();
  auto dot = [&](const std::string& name, Vec2 size, Vec4 c, float radius) -> engine::SceneObject& {
    auto& d = panel(name, p, {0, 0}, {0, 0}, size, c);
    d.get_component<engine::Image>()->corner_radius = radius;
    return d;
  };
  nlohmann::json city;
  std::string error;
  if (engine::load_content_json("levels/open_world_city.json", city, error) && city.contains("entries"))
    for (const nlohmann::json& r : city["entries"]) {
      if (r.value("parent", "") != "Roads" || r.value("type", "") != "box") continue;
      const std::string id = r.value("id", "");
      if (id.size() >= 4 && id.compare(id.size() - 4, 4, "Line") == 0) continue;
      const nlohmann::json& at = r["position"];
      const nlohmann::json& sz = r["size"];
      if (!at.is_array() || at.size() != 3 || !sz.is_array() || sz.size() != 3) continue;
      const float w = std::max(2.0f, sz[0].get<float>() / (map.world_max.x - map.world_min.x) * map.size_px.x);
      const float h = std::max(2.0f, sz[2].get<float>() / (map.world_max.y - map.world_min.y) * map.size_px.y);
      auto& seg = dot("Map" + id, {w, h}, {0.55f, 0.57f, 0.6f, 0.9f}, 0);
      seg.get_component<engine::RectPlacement>()->position = map.to_map({at[0].get<float>(), 0, at[2].get<float>()});
      seg.get_component<engine::RectPlacement>()->pivot = {0.5f, 0.5f};
    }
  const std::pair<const char*, Vec4> icons[] = {
      {"Race1Icon", {0.98f, 0.45f, 0.08f, 1}}, {"Race2Icon", {0.98f, 0.45f, 0.08f, 1}},
      {"Race3Icon", {0.98f, 0.45f, 0.08f, 1}}, {"Race4Icon", {0.98f, 0.45f, 0.08f, 1}},
      {"Race5Icon", {0.98f, 0.45f, 0.08f, 1}}, {"DriftIcon", {0.75f, 0.2f, 0.9f, 1}},
      {"DriftQuestMarker", {0.75f, 0.2f, 0.9f, 1}}, {"FuelStation", {0.95f, 0.15f, 0.1f, 1}},
      {"ViewSceneryBudapest", {0.3f, 0.7f, 0.95f, 1}}, {"ViewSceneryWien", {0.3f, 0.7f, 0.95f, 1}},
      {"CircuitRace1", {0.1f, 0.85f, 0.4f, 1}}, {"InfoPoint", {0.2f, 0.45f, 0.95f, 1}}};
  for (const auto& [name, c] : icons)
    if (engine::SceneObject* o = find_named(name)) map.markers.push_back({o, dot(std::string("Map") + name, {11, 11}, c, 5.5f)});
  CheckpointSources sources;
  for (int n = 1; n <= 5; ++n)
    if (engine::SceneObject* o = find_named("Race" + std::to_string(n) + "Triggers")) sources.courses.push_back(o);
  sources.circuit = find_named("RaceCircuit1");
  sources.circuit_clock = hud->get_component<Timer>();
  map.sources = sources;
  map.checkpoint_dot = dot("MapNextCheckpoint", {14, 14}, {0.15f, 0.9f, 1.0f, 1}, 7);
  auto& next = label("MapNextText", group, {1, 0}, {-30, 380}, {420, 50}, "", 34);
  next.color = {0.15f, 0.9f, 1.0f, 1};
  next.bold = true;
  map.next_text = next.object();
  // The arrow over the car toward the same checkpoint: glowing, so that it reads by night too.
  auto& holder = engine::create_object("RaceArrow");
  auto& arrow = holder.add_component<RaceArrow>();
  arrow.sources = sources;
  auto& shape = engine::create_object("RaceArrowShape");
  auto glow = engine::Material::make("race arrow", {0.15f, 0.9f, 1.0f, 1}, engine::MaterialLook::Emissive);
  glow->emission = {0.1f, 0.75f, 0.95f};
  add_shape(shape, {1, 1, 1}, race_arrow_mesh(), glow);
  shape.get_component<engine::Renderer>()->cast_shadows = false;
  shape.set_active(false);
  arrow.arrow = shape;
  map.player_dot = dot("MapPlayer", {12, 12}, {1, 1, 1, 1}, 6);
  map.nose_dot = dot("MapPlayerHeading", {6, 6}, {1, 0.85f, 0.2f, 1}, 3);
}

}  // namespace activity_kit
