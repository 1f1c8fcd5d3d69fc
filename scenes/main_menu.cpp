// Scene 0: the main menu and the showroom. A dark hall with a lit turntable on which the shown
// car turns slowly; around it the interface, laid out on the 1920 x 1080 reference in three
// columns so that nothing overlaps at 16:9:
//   left   (x 40..560)     title, the car's information, the tuning panel when open, the plate
//   centre (x 580..1320)   the car; at the bottom the drive / buy control between the previous and
//                          next arrows, with sell and tuning in a row above it
//   right  (x 1340..1880)  cash and the free cash, the paint shop, play online, the links
// Every control is an object named after the field or operation the scenarios address it by.

#include "scenes/main_menu.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "economy/free_cash.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/physics/rigid_body.h"
#include "engine/time/time.h"
#include "garage/car_select_menu.h"
#include "garage/color_changer.h"
#include "garage/confirm_dialog.h"
#include "garage/load_stats.h"
#include "garage/menu_car.h"
#include "garage/number_plate.h"
#include "garage/rotate.h"
#include "garage/save_stats.h"
#include "garage/select_car.h"
#include "garage/select_car_final.h"
#include "garage/tuning_panel.h"
#include "economy/stored_values.h"
#include "scenes/car_factory.h"
#include "scenes/garage_cars.h"
#include "scenes/level_types.h"
#include "vkt/scene_kit.h"
#include "vkt/units.h"
#include "vehicle/car_controller.h"
#include "vkt/car_camera.h"
#include "vkt/wheel_collider.h"
#include "world/controls_screen.h"
#include "world/links.h"
#include "world/mute_audi.h"
#include "world/open_level.h"
#include "world/pause_code.h"
#include "world/settings_screen.h"

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace kit = scene_kit;

namespace {

// Fills the loading screen's bar over the two seconds of the world's loading pause (game time, so
// it stops with the wait when the game is frozen).
class LoadingBar : public engine::Behaviour {
 public:
  engine::Ref<engine::Image> bar;
  float seconds = 2.0f;
  void on_enable() override { elapsed_ = 0.0f; }
  void on_frame() override {
    elapsed_ += engine::Time::delta_time();
    if (engine::Image* b = bar.get()) b->fill = engine::clamp01(elapsed_ / seconds);
  }

 private:
  float elapsed_ = 0.0f;
};

// Shows the shown car's current camber and travel on the tuning sliders when a panel opens.
class TuningSliders : public engine::Behaviour {
 public:
  engine::Ref<engine::Slider> front_camber, rear_camber, front_travel, rear_travel;
  void on_enable() override {
    engine::SceneObject* car = engine::find_with_tag("Player");
    auto* c = car ? car->get_component<VKT_CarControllerV3>() : nullptr;
    if (!c) return;
    if (auto* w = c->FrontLeftWheelCollider.get()) {
      if (front_camber) front_camber->set_value_silently(w->camber);
      if (auto* pw = w->WheelCollider(); pw && front_travel) front_travel->set_value_silently(pw->suspension_distance);
    }
    if (auto* w = c->RearLeftWheelCollider.get()) {
      if (rear_camber) rear_camber->set_value_silently(w->camber);
      if (auto* pw = w->WheelCollider(); pw && rear_travel) rear_travel->set_value_silently(pw->suspension_distance);
    }
  }
};

// A tuning slider's value in its unit, next to the slider: camber in degrees ("+1.5°"),
// suspension travel in centimetres ("30 cm"). Shown on every change and every frame, so a value
// set without listeners (the car's stored tuning) reads right as well.
std::string camber_text(float degrees) {
  char buf[32];
  // Rounded first, so that a value just below zero reads "+0.0", not "-0.0".
  const double tenths = std::round(static_cast<double>(degrees) * 10.0) / 10.0 + 0.0;
  std::snprintf(buf, sizeof buf, "%+.1f°", tenths);
  return buf;
}
std::string travel_text(float metres) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f cm", static_cast<double>(metres) * 100.0);
  return buf;
}

// Marks what the car wears now in its paint shop: a frame around the body colour, the wheel
// colour and the glass whose codes the shop holds (none for a code 0: the factory's choice).
class PaintMarks : public engine::Behaviour {
 public:
  engine::Ref<ColorChanger> shop;
  std::array<engine::Ref<engine::SceneObject>, 8> body, wheels;
  std::array<engine::Ref<engine::SceneObject>, 3> glass;
  void show() {
    const ColorChanger* c = shop.get();
    if (!c) return;
    auto mark = [](auto& marks, int code) {
      for (std::size_t i = 0; i < marks.size(); ++i)
        if (engine::SceneObject* m = marks[i].get()) m->set_active(static_cast<int>(i) + 1 == code);
    };
    mark(body, c->vehiclecolor());
    mark(wheels, c->vehiclewheels());
    mark(glass, c->vehiclewindow());
  }
  void on_enable() override { show(); }
  void on_frame() override { show(); }
};

VKT_CarControllerV3* player_controller() {
  engine::SceneObject* car = engine::find_with_tag("Player");
  return car ? car->get_component<VKT_CarControllerV3>() : nullptr;
}

std::string cash(std::int32_t v) { return Money::FormatCash(v); }

// The bottom of the centre column, in reference pixels from the bottom centre: the drive / buy
// control (440 wide) between the arrows, and the sell and tuning row above the drive control.
constexpr float kArrowOffset = 295.0f;       // arrow centres: 220 + 20 + 110 / 2 from the middle
constexpr float kSecondRowOffset = -164.0f;  // the drive control is 110 tall, 40 up, 14 apart

// The hall: content/levels/showroom.json (floor, walls, the stand, the lights, the camera and the
// car's place). The menu has no menu to go back to, so a refused hall is a content error that
// stops the game with every problem logged, as a refused vehicle list does.
engine::level::Level build_hall(engine::Engine& e) {
  register_game_level_types();
  engine::level::Level hall = engine::level::Level::read("showroom.json");
  hall.require("camera", "camera");
  hall.require("spawn", "marker");
  if (!hall.ok()) {
    for (const std::string& problem : hall.errors()) engine::log_error(problem);
    engine::content_error(hall.file(), "refused (" + std::to_string(hall.errors().size()) + " problems above)");
  }
  hall.build(e);
  return hall;
}

}  // namespace

void build_main_menu(engine::Engine& e) {
  const engine::level::Level hall = build_hall(e);

  // --- camera: a fixed three-quarter view of the stand; the follow camera stays off here ---
  auto& cam = *hall.object("camera");
  cam.add_component<VKT_CarCamera>().set_enabled(false);
  auto& spawn = *hall.object("spawn");

  // --- the carrier (kept from the first visit) and the scene's components ---
  auto& carrier = e.create_object("SelectCarFinal");
  carrier.set_tag("SelectCarFinal");
  carrier.add_component<SelectCarFinal>().SelectCarFinalInt = 1;

  auto& flow = e.create_object("SceneFlow");
  auto& open_level = flow.add_component<OpenLevel>();
  flow.add_component<PauseCode>();
  flow.add_component<MuteAudi>();
  auto& links = flow.add_component<Links>();

  auto& showroom = e.create_object("Showroom");
  auto& menu = showroom.add_component<CarSelectMenu>();
  auto& select_car = showroom.add_component<SelectCar>();
  auto& save_stats = showroom.add_component<SaveStats>();
  showroom.add_component<NumberPlate>();
  auto& plate = *showroom.get_component<NumberPlate>();
  menu.SpawnCar = &spawn;
  menu.CameraVKT = &cam;
  menu.prepare_shown_car = [](engine::SceneObject& car) {
    // Showroom cars stand still on the turntable and turn slowly (about 20 degrees a second).
    if (auto* rb = car.get_component<engine::RigidBody>()) rb->set_kinematic(true);
    car.add_component<Rotate>().rotatespeed = 0.002f;
    car.add_component<MenuCar>();
  };
  for (int n = 1; n <= 15; ++n) menu.Vehicle[n] = garage_cars::car(n);

  auto& wallet_object = e.create_object("Wallet");
  auto& money = wallet_object.add_component<Money>();
  money.carselmen = &menu;
  engine::Ref<Money> wallet(money);
  engine::Ref<CarSelectMenu> showroom_ref(menu);

  // --- the interface ---
  auto& ui = kit::canvas("MenuCanvas");
  kit::label("Title", ui, {0, 0}, {40, 28}, {520, 90}, "DRIVETOWN", 64, engine::TextLabel::Align::Left).bold = true;

  auto& cash_panel = kit::panel("CashPanel", ui, {1, 0}, {-40, 30}, {380, 84}, kit::kPanel);
  auto& cash_text = kit::label("Cashtext", cash_panel, {0.5f, 0.5f}, {10, 0}, {340, 70}, "0 $", 46,
                               engine::TextLabel::Align::Right);
  cash_text.color = kit::kAccent;
  cash_text.bold = true;
  money.Cashtext = &cash_text;

  auto& gift = wallet_object.add_component<FreeCash>();
  engine::Ref<FreeCash> gift_ref(gift);
  auto& gift_button = kit::button("FreeCashButton", ui, {1, 0}, {-40, 128}, {380, 70}, "FREE  +3,000 $", kit::kBlue,
                                  [gift_ref] { if (gift_ref) gift_ref->GetCash(); });
  gift.FreeCashButton = &gift_button.object();

  // The confirmation dialog for purchases and sales (created last below, so it draws on top).
  // Filled in once the dialog exists; the controls share the holder.
  auto dialog = std::make_shared<engine::Ref<ConfirmDialog>>();

  // Loading screen: shown by the drive control, filled over the loading pause.
  auto loading_ref = std::make_shared<engine::Ref<engine::SceneObject>>();

  for (int n = 1; n <= 15; ++n) {
    const std::string N = std::to_string(n);
    const shop::ShowroomVehicle& row = shop::kShowroom[n];

    if (n >= 2) {
      auto& b = kit::button("Next" + N, ui, {0.5f, 1}, {kArrowOffset, -40}, {110, 110}, ">", kit::kNeutral,
                            [showroom_ref, n] { if (showroom_ref) showroom_ref->MoveTo(n); }, 80);
      menu.Next[n] = &b.object();
    }
    if (n <= 14) {
      auto& b = kit::button("Back" + N, ui, {0.5f, 1}, {-kArrowOffset, -40}, {110, 110}, "<", kit::kNeutral,
                            [showroom_ref, n] { if (showroom_ref) showroom_ref->MoveTo(n); }, 80);
      menu.Back[n] = &b.object();
    }

    // Information panel.
    auto& info = kit::panel("CarInfo" + N, ui, {0, 0}, {40, 140}, {460, 270}, kit::kPanel);
    kit::label("CarName", info, {0, 0}, {24, 18}, {420, 60}, garage_cars::display_name(n), 44,
               engine::TextLabel::Align::Left).bold = true;
    kit::label("CarNumber", info, {0, 0}, {24, 82}, {420, 40}, "Vehicle " + N + " of 15", 28,
               engine::TextLabel::Align::Left);
    const std::string how = row.owned_by == shop::Ownership::Always ? "Owned from the start"
                            : row.owned_by == shop::Ownership::Video ? "Unlocked by a video"
                                                                       : "Price " + cash(row.price);
    kit::label("CarDeal", info, {0, 0}, {24, 126}, {420, 40}, how, 28, engine::TextLabel::Align::Left).color =
        kit::kAccent;
    if (row.owned_by != shop::Ownership::Always) {
      auto& owned = kit::label("CarOwned", info, {0, 0}, {24, 126}, {420, 40}, "In your garage", 28,
                               engine::TextLabel::Align::Left);
      owned.color = kit::kAccent;
      owned.object().set_active(false);
    }
    auto& figures = kit::label("CarFigures", info, {0, 0}, {24, 170}, {420, 36}, garage_cars::figures_line(n), 26,
                               engine::TextLabel::Align::Left);
    figures.object().add_component<UnitText>().make = [n] { return garage_cars::figures_line(n); };
    kit::label("CarPower", info, {0, 0}, {24, 210}, {420, 36}, garage_cars::power_line(n), 26,
               engine::TextLabel::Align::Left);
    menu.CarInfo[n] = &info;

    // Drive control: record the choice, show the loading screen, start the world.
    engine::Ref<SelectCar> chooser(select_car);
    engine::Ref<OpenLevel> level_opener(open_level);
    auto& select = kit::button("Select" + N, ui, {0.5f, 1}, {0, -40}, {440, 110}, "DRIVE", kit::kGo,
                               [chooser, level_opener, loading_ref, n] {
                                 if (chooser) chooser->SelectVehicle(n);
                                 if (engine::SceneObject* l = loading_ref->get()) l->set_active(true);
                                 if (level_opener) level_opener->LoadOpenWorld();
                               }, 52);
    menu.Select[n] = &select.object();

    if (shop::tradable(n)) {
      auto& locked = kit::panel("Locked" + N, ui, {0.5f, 1}, {0, -40}, {440, 190}, kit::kPanel);
      kit::label("LockedText", locked, {0.5f, 0}, {0, 14}, {400, 50}, "LOCKED", 36).color = {1, 1, 1, 0.8f};
      const std::int32_t price = row.price;
      std::function<void()> buy;
      std::string caption;
      if (n == 2) {
        caption = "WATCH VIDEO";
        buy = [wallet] { if (wallet) wallet->BuyVehicle2(); };
      } else {
        caption = "BUY  " + cash(price);
        buy = [wallet, dialog, gift_ref, n, price] {
          if (!wallet || !*dialog) return;
          if (wallet->Cash < price) {
            // No YES that would do nothing: say what is missing and how to get it.
            std::function<void()> video;
            if (gift_ref && gift_ref->freecash != 1) video = [gift_ref] { if (gift_ref) gift_ref->GetCash(); };
            (*dialog)->Refuse(std::string(garage_cars::display_name(n)) + " costs " + cash(price) + ": you are " +
                                  cash(price - wallet->Cash) + " short",
                              std::move(video));
            return;
          }
          (*dialog)->Ask("Buy " + std::string(garage_cars::display_name(n)) + " for " + cash(price) + "? You have " +
                          cash(wallet->Cash),
                      [wallet, n] { if (wallet) wallet->BuyVehicle(n); });
        };
      }
      kit::button("Buy" + N, locked, {0.5f, 1}, {0, -18}, {400, 100}, caption, kit::kAccent, buy, 42);
      menu.Locked[n] = &locked;

      const std::int32_t refund = row.refund;
      auto& sell = kit::button("Sell" + N, ui, {0.5f, 1}, {-158, kSecondRowOffset}, {300, 76}, "SELL  +" + cash(refund), kit::kDanger,
                               [wallet, dialog, n, refund] {
                                 if (!wallet || !*dialog) return;
                                 (*dialog)->Ask("Sell " + std::string(garage_cars::display_name(n)) + " for " +
                                                 cash(refund) + "? You have " + cash(wallet->Cash),
                                             [wallet, n] { if (wallet) wallet->SellVehicle(n); });
                               }, 30);
      menu.Sell[n] = &sell.object();
    }

    // Tuning panel and its toggle: between the information panel above and the plate below.
    auto& tuning = kit::panel("TuningPanel" + N, ui, {0, 1}, {40, -170}, {500, 500}, kit::kPanel);
    kit::label("TuningTitle", tuning, {0.5f, 0}, {0, 14}, {460, 50}, "TUNING", 40).bold = true;
    auto& tsl = tuning.add_component<TuningSliders>();
    struct SliderRow {
      const char* name;
      const char* caption;
      float lo, hi, value;
      void (*set)(VKT_CarControllerV3*, float);
      std::string (*format)(float);
    };
    const SliderRow rows[] = {
        {"FrontCamber", "Front camber", stored::kCamberMin, stored::kCamberMax, 0, &LoadStats::SetFrontCambers, &camber_text},
        {"RearCamber", "Rear camber", stored::kCamberMin, stored::kCamberMax, 0, &LoadStats::SetRearCambers, &camber_text},
        {"FrontSuspension", "Front suspension", stored::kTravelMin, stored::kTravelMax, 0.2f,
         &LoadStats::SetFrontSuspensionsDistances, &travel_text},
        {"RearSuspension", "Rear suspension", stored::kTravelMin, stored::kTravelMax, 0.2f,
         &LoadStats::SetRearSuspensionsDistances, &travel_text},
    };
    engine::Ref<engine::Slider>* targets[] = {&tsl.front_camber, &tsl.rear_camber, &tsl.front_travel, &tsl.rear_travel};
    for (int i = 0; i < 4; ++i) {
      const SliderRow& r = rows[i];
      kit::label(std::string(r.name) + "Label", tuning, {0, 0}, {30, 72.0f + i * 84}, {440, 36}, r.caption, 28,
                 engine::TextLabel::Align::Left);
      auto& value = kit::label(std::string(r.name) + "Value", tuning, {0, 0}, {30, 72.0f + i * 84}, {440, 36}, "", 28,
                               engine::TextLabel::Align::Right);
      value.color = kit::kAccent;
      auto& s = kit::slider(r.name, tuning, {0, 0}, {30, 110.0f + i * 84}, {440, 44}, r.lo, r.hi, r.value);
      auto& readout = value.object().add_component<kit::SliderReadout>();
      readout.slider = &s;
      readout.label = &value;
      readout.format = r.format;
      engine::Ref<kit::SliderReadout> readout_ref(readout);
      auto set = r.set;
      s.add_listener([set, readout_ref](float v) {
        set(player_controller(), v);
        if (readout_ref) readout_ref->show();
      });
      *targets[i] = &s;
    }
    engine::Ref<SaveStats> saver(save_stats);
    kit::button("SaveTuning", tuning, {0.5f, 1}, {0, -20}, {300, 70}, "SAVE", kit::kGo,
                [saver] { if (saver) saver->Saves(); }, 34);
    tuning.set_active(false);  // every tuning panel starts closed
    menu.TuningPanel[n] = &tuning;

    auto& toggle_obj = e.create_object("TuningToggle" + N, &showroom);
    auto& toggle = toggle_obj.add_component<TuningPanel>();
    toggle.TuningPanell = &tuning;
    engine::Ref<TuningPanel> toggle_ref(toggle);
    auto& tb = kit::button("TuningBut" + N, ui, {0.5f, 1}, {158, kSecondRowOffset}, {300, 76}, "TUNING", kit::kNeutral,
                           [toggle_ref] { if (toggle_ref) toggle_ref->SetPanel(); }, 30);
    menu.TuningBut[n] = &tb.object();

    // Paint shop.
    auto& shop_panel = kit::panel("ColorChanger" + N, ui, {1, 0}, {-40, 220}, {540, 580}, kit::kPanel);
    ColorChanger* shop = add_color_changer(shop_panel, n);
    const garage_cars::CarMaterials& mats = garage_cars::materials(n);
    shop->vehmat = mats.body;
    shop->vehwheels = mats.wheels;
    shop->vehwindow = mats.glass;
    shop->moneyclass = &money;
    money.colorc[n] = shop;
    engine::Ref<ColorChanger> shop_ref(shop);
    auto op = [shop_ref](const char* name) {
      return [shop_ref, name] { if (shop_ref) shop_ref->Invoke(name); };
    };
    kit::label("BodyTitle", shop_panel, {0, 0}, {26, 14}, {480, 44}, "BODY COLOUR", 30, engine::TextLabel::Align::Left)
        .bold = true;
    kit::label("WheelsTitle", shop_panel, {0, 0}, {26, 212}, {480, 44}, "WHEELS", 30, engine::TextLabel::Align::Left)
        .bold = true;
    kit::label("GlassTitle", shop_panel, {0, 0}, {26, 410}, {480, 44}, "WINDOWS", 30, engine::TextLabel::Align::Left)
        .bold = true;
    struct Swatch {
      const char* body_op;
      const char* wheel_op;
      const Vec4* colour;
    };
    const Swatch swatches[8] = {
        {"blackcolor", "blackcolorwheels", &shop->Black},   {"whitecolor", "whitecolorwheels", &shop->white},
        {"bluecolor", "bluecolorwheels", &shop->blue},      {"greencolor", "greencolorwheels", &shop->green},
        {"yellowcolor", "yellowcolorwheels", &shop->yellow}, {"redcolor", "redcolorwheels", &shop->red},
        {"pinkcolor", "pinkcolorwheels", &shop->pink},      {"orangecolor", "orangecolorwheels", &shop->orange}};
    auto& marks = shop_panel.add_component<PaintMarks>();
    marks.shop = shop_ref;
    // The frame that marks a worn choice: created before its control, so that it draws behind it
    // and shows as a ring around it.
    auto worn = [&shop_panel](const std::string& control, Vec2 at, Vec2 size) -> engine::SceneObject* {
      // A white ring with a dark gap inside it, so that it reads around a white swatch too.
      auto& frame = kit::panel(control + "Worn", shop_panel, {0, 0}, at - Vec2{7, 7}, size + Vec2{14, 14},
                               {1, 1, 1, 1});
      frame.get_component<engine::RectPlacement>()->pivot = {0, 0};
      frame.get_component<engine::Image>()->corner_radius = 20.0f;
      auto& gap = kit::panel(control + "WornGap", frame, {0.5f, 0.5f}, {0, 0}, size + Vec2{6, 6},
                             {0.04f, 0.05f, 0.07f, 1});
      gap.get_component<engine::Image>()->corner_radius = 16.0f;
      frame.set_active(false);
      return &frame;
    };
    for (int i = 0; i < 8; ++i) {
      const Vec2 at{26.0f + (i % 4) * 124.0f, 62.0f + (i / 4) * 70.0f};
      const Vec2 wat{26.0f + (i % 4) * 124.0f, 260.0f + (i / 4) * 70.0f};
      marks.body[i] = worn(swatches[i].body_op, at, {112, 60});
      marks.wheels[i] = worn(swatches[i].wheel_op, wat, {112, 60});
      auto& bb = kit::button(swatches[i].body_op, shop_panel, {0, 0}, at, {112, 60}, "100 $", *swatches[i].colour,
                             op(swatches[i].body_op), 24);
      bb.object().get_component<engine::RectPlacement>()->pivot = {0, 0};
      auto& wb = kit::button(swatches[i].wheel_op, shop_panel, {0, 0}, wat, {112, 60}, "100 $", *swatches[i].colour,
                             op(swatches[i].wheel_op), 24);
      wb.object().get_component<engine::RectPlacement>()->pivot = {0, 0};
      // Dark captions on light swatches (white, yellow), so that the price stays readable.
      const Vec4& c = *swatches[i].colour;
      if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.6f)
        for (engine::Button* b : {&bb, &wb})
          if (engine::SceneObject* t = b->object().find_child(std::string(b->object().name()) + "Text"))
            t->get_component<engine::TextLabel>()->color = {0.08f, 0.08f, 0.1f, 1};
    }
    const struct {
      const char* name;
      const char* caption;
      const Vec4* colour;
    } glass[3] = {{"window0mat", "CLEAR  free", &shop->window0},
                  {"window50mat", "50%  100 $", &shop->window50},
                  {"window100mat", "100%  250 $", &shop->window100}};
    for (int i = 0; i < 3; ++i) {
      Vec4 c = *glass[i].colour;
      c.a = 1.0f;
      c = c * 0.6f + Vec4{0.15f, 0.17f, 0.22f, 0.4f};
      marks.glass[i] = worn(glass[i].name, {26.0f + i * 166.0f, 458.0f}, {156, 70});
      auto& gb = kit::button(glass[i].name, shop_panel, {0, 0}, {26.0f + i * 166.0f, 458.0f}, {156, 70},
                             glass[i].caption, c, op(glass[i].name), 24);
      gb.object().get_component<engine::RectPlacement>()->pivot = {0, 0};
    }
    menu.ColorChanger[n] = &shop_panel;
  }

  // Number plate.
  auto& plate_panel = kit::panel("PlatePanel", ui, {0, 1}, {40, -40}, {520, 84}, kit::kPanel);
  auto& field = e.create_object("InputField", &plate_panel);
  field.set_tag("InputField");
  field.add_component<engine::RectPlacement>().place({0, 0.5f}, {14, 0}, {300, 64});
  auto& input = field.add_component<engine::TextInput>();
  input.character_limit = static_cast<int>(stored::kPlateCharacters);
  input.placeholder = "YOUR PLATE";
  engine::Ref<NumberPlate> plate_ref(plate);
  kit::button("SetPlate", plate_panel, {1, 0.5f}, {-14, 0}, {180, 64}, "SET PLATE", kit::kBlue,
              [plate_ref] { if (plate_ref) plate_ref->SetLicensePlate(); }, 26);

  // Online room and the links.
  kit::button("PlayOnline", ui, {1, 1}, {-40, -160}, {540, 70}, "PLAY ONLINE", kit::kBlue, [] { engine::load_scene(2); },
              32);
  engine::Ref<SettingsScreen> settings(build_settings_screen(car_object_names()));
  // Settings: a screen of its own over the menu; its button at the top of the centre column,
  // right of the middle (the left half is kept for the controls screen's).
  kit::button("OpenSettings", ui, {0.5f, 0}, {150, 30}, {260, 70}, "SETTINGS", kit::kNeutral,
              [settings] { if (settings) settings->Open(); }, 30);
  engine::Ref<Links> links_ref(links);
  const struct {
    const char* name;
    const char* caption;
    void (Links::*op)();
  } link_buttons[4] = {{"YTBLink", "VIDEOS", &Links::YTBLink},
                       {"MoreGamesGooglePlay", "MORE GAMES", &Links::MoreGamesGooglePlay},
                       {"FBLink", "SOCIAL", &Links::FBLink},
                       {"PrivacyPolicy", "PRIVACY", &Links::PrivacyPolicy}};
  for (int i = 0; i < 4; ++i) {
    auto operation = link_buttons[i].op;
    // Two by two under the online control.
    const Vec2 at{-40.0f - (1 - i % 2) * 275.0f, -40.0f - (1 - i / 2) * 60.0f};
    kit::button(link_buttons[i].name, ui, {1, 1}, at, {265, 50}, link_buttons[i].caption, kit::kNeutral,
                [links_ref, operation] { if (links_ref) (links_ref.get()->*operation)(); }, 24);
  }

  // The controls screen, at the top of the centre column.
  engine::Ref<ControlsScreen> controls(build_controls_screen());
  kit::button("ControlsButton", ui, {0.5f, 0}, {-150, 30}, {260, 70}, "CONTROLS", kit::kNeutral,
              [controls] { if (controls) controls->Open(); }, 30);

  // Loading screen.
  auto& loading_canvas = kit::canvas("LoadingCanvas", 50);
  auto& ls = kit::panel("LoadingScreen", loading_canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, {0.03f, 0.035f, 0.05f, 1});
  kit::label("LoadingText", ls, {0.5f, 0.5f}, {0, -80}, {800, 80}, "LOADING THE CITY...", 52).bold = true;
  kit::panel("LoadingBarBack", ls, {0.5f, 0.5f}, {0, 40}, {900, 36}, {0.2f, 0.22f, 0.28f, 1});
  auto& bar = kit::panel("LoadingBar", ls, {0.5f, 0.5f}, {0, 40}, {900, 36}, kit::kAccent);
  auto& bar_image = *bar.get_component<engine::Image>();
  bar_image.fill = 0.0f;
  ls.add_component<LoadingBar>().bar = &bar_image;
  ls.set_active(false);
  *loading_ref = &ls;
  open_level.LoadingScreen = &ls;

  // Confirmation dialog, on top of everything but the loading screen.
  auto& dialog_canvas = kit::canvas("DialogCanvas", 40);
  // A dimmed screen behind it, so that the showroom's controls read as out of reach.
  auto& dlg = kit::panel("ConfirmDialog", dialog_canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, {0, 0, 0, 0.55f});
  auto& box = kit::panel("ConfirmBox", dlg, {0.5f, 0.5f}, {0, 0}, {1000, 400}, {0.06f, 0.07f, 0.1f, 0.98f});
  auto& title = kit::label("ConfirmTitle", box, {0.5f, 0}, {0, 34}, {940, 56}, "ARE YOU SURE?", 44);
  title.bold = true;
  // One line for the question with the price and the balance (the longest fits at this size).
  auto& question = kit::label("ConfirmText", box, {0.5f, 0}, {0, 116}, {940, 100}, "", 36);
  // When the cash is short: where it comes from.
  auto& earn = kit::label("ConfirmEarn", box, {0.5f, 0}, {0, 186}, {940, 60},
                          "The city pays for races, speed cameras and coins", 30);
  earn.color = kit::kAccent;
  earn.object().set_active(false);
  auto& dc = dlg.add_component<ConfirmDialog>();
  dc.ConfirmTitle = &title;
  dc.ConfirmText = &question;
  dc.ConfirmEarn = &earn;
  engine::Ref<ConfirmDialog> dialog_ref(dc);
  auto& yes = kit::button("ConfirmYes", box, {0.5f, 1}, {-170, -44}, {300, 96}, "YES", kit::kGo,
                          [dialog_ref] { if (dialog_ref) dialog_ref->Yes(); }, 40);
  auto& video = kit::button("ConfirmVideo", box, {0.5f, 1}, {-170, -44}, {300, 96}, "VIDEO  +3,000 $", kit::kBlue,
                            [dialog_ref] { if (dialog_ref) dialog_ref->Video(); }, 34);
  video.object().set_active(false);
  auto& no = kit::button("ConfirmNo", box, {0.5f, 1}, {170, -44}, {300, 96}, "NO", kit::kDanger,
                         [dialog_ref] { if (dialog_ref) dialog_ref->No(); }, 40);
  dc.ConfirmYes = &yes.object();
  dc.ConfirmVideo = &video.object();
  if (auto* t = no.object().find_child("ConfirmNoText")) dc.ConfirmNoText = t->get_component<engine::TextLabel>();
  dlg.set_active(false);
  *dialog = dialog_ref;

  // State 1's controls, before anything is created.
  menu.ShowControls(1);
}
