#pragma once
// A small world for the activities' tests: the HUD canvas (wallet, HUD switch, the tagged pop-ups
// and clocks), the five races' objects with a course of three links plus a finish under each
// course root (both reset components on every root, each with links of its own), the drift
// icon and panel, the traffic root, and the player car (a bare controller with no body or wheels)
// created last so that its set-up finds them all. Triggers are entered by calling the car's or
// the component's handler with a collider on a tagged object: no physics runs.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "activities/car_missions.h"
#include "activities/race_course.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"
#include "world/hide_canvas.h"

namespace mission_test {

constexpr float kFrame = 1.0f / 60.0f;

struct Course {
  engine::SceneObject* root = nullptr;
  std::array<engine::SceneObject*, 3> links{};  // RaceNCheck1..3
  engine::SceneObject* finish = nullptr;        // FinishRaceN (the last link's Next)
  std::array<engine::SceneObject*, 2> reset11_extra{};   // links only the 11-link reset knows
  std::array<engine::SceneObject*, 2> reset110_extra{};  // links only the 110-link reset knows
};

struct World : ::testing::Test {
  engine::MemoryPreferences prefs;
  engine::Engine e;
  engine::SceneObject* canvas = nullptr;
  Money* money = nullptr;
  VKT_CarControllerV3* car = nullptr;
  engine::SceneObject* car_obj = nullptr;
  engine::BoxCollider* car_collider = nullptr;
  std::array<Course, 5> courses;

  engine::SceneObject& tagged(const std::string& tag, engine::SceneObject* parent = nullptr) {
    auto& o = e.create_object(tag, parent);
    o.set_tag(tag);
    return o;
  }
  engine::SceneObject& text(const std::string& tag, engine::SceneObject* parent) {
    auto& o = tagged(tag, parent);
    o.add_component<engine::TextLabel>();
    return o;
  }
  engine::SceneObject& button(const std::string& tag, engine::SceneObject& parent) {
    auto& o = tagged(tag, &parent);
    o.add_component<engine::Button>();
    return o;
  }
  // A trigger volume on an object of its own with `tag` (and that name).
  engine::Collider& trigger(const std::string& tag) {
    auto& o = tagged("Trigger" + tag);
    o.set_tag(tag);
    auto& c = o.add_component<engine::BoxCollider>(engine::Vec3{4, 4, 4});
    c.set_trigger(true);
    return c;
  }

  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    e.set_prefs(&prefs);
    activities::install_car_missions();
    canvas = &tagged("CanvasVKT");
    money = &canvas->add_component<Money>();
    for (const char* t : {"OptionsButton", "Dashboard", "ControllerBut"}) tagged(t, canvas);
    canvas->add_component<HideCanvas>();
    for (const char* t : {"timeleft", "StartCounter", "CameraSpeedText"}) text(t, canvas);
    for (const char* t : {"FlashScreenWhite", "Notenoughspdtext", "AICars", "DriftIcon"}) tagged(t);
    button("driftaccept", tagged("DriftPanel", canvas));
    button("Handbrakebutton", *canvas);
    for (int n = 1; n <= 5; ++n) build_race(n);
    auto& o = e.create_object("Car");
    o.set_tag("Player");
    o.set_active(false);
    car = &o.add_component<VKT_CarControllerV3>();
    car->playercontrolled = true;
    car_collider = &o.add_component<engine::BoxCollider>(engine::Vec3{2, 1, 4});
    o.set_active(true);
    car_obj = &o;
    e.frame(kFrame);
  }

  void build_race(int n) {
    const std::string N = std::to_string(n);
    tagged("Race" + N + "Icon");
    button("Race" + N + "Accept", tagged("Race" + N + "Panel", canvas));
    Course& c = courses[static_cast<std::size_t>(n - 1)];
    c.root = &tagged("Race" + N + "Triggers");
    c.finish = &tagged("FinishRace" + N, c.root);
    c.finish->add_component<engine::BoxCollider>(engine::Vec3{8, 4, 2}).set_trigger(true);
    for (int k = 3; k >= 1; --k) {
      auto& link = tagged("Race" + N + "Check" + std::to_string(k), c.root);
      auto& cp = link.add_component<Race1CheckPoints>();
      cp.check = true;
      cp.Next = k == 3 ? c.finish : c.links[static_cast<std::size_t>(k)];
      c.links[static_cast<std::size_t>(k - 1)] = &link;
      link.set_active(k == 1);
    }
    auto& r11 = c.root->add_component<ResetCheckpoints>();
    auto& r110 = c.root->add_component<ResetCheckpoints4>();
    for (int i = 0; i < 2; ++i) {
      c.reset11_extra[static_cast<std::size_t>(i)] = &tagged("Only11_" + N + "_" + std::to_string(i), c.root);
      c.reset110_extra[static_cast<std::size_t>(i)] = &tagged("Only110_" + N + "_" + std::to_string(i), c.root);
    }
    // Check1 is the course's first link in both; each reset also switches off links of its own.
    r11.Check(1) = c.links[0];
    r110.Check(1) = c.links[0];
    r11.Check(2) = c.links[1];
    r110.Check(2) = c.links[1];
    r11.Check(3) = c.reset11_extra[0];
    r11.Check(11) = c.reset11_extra[1];
    r110.Check(3) = c.reset110_extra[0];
    r110.Check(110) = c.reset110_extra[1];
    for (const char* t : {"Finished", "Start", "Failed"}) tagged("Race" + N + t, canvas);
    for (const char* t : {"Cam1Race", "Cam2Race", "Cam3Race"}) tagged(t + N);
  }

  engine::SceneObject* obj(const std::string& name) { return e.find_all(name, true).at(0); }
  bool active(const std::string& name) { return obj(name)->active_self(); }
  std::string text_of(const std::string& name) { return obj(name)->get_component<engine::TextLabel>()->text; }
  bool handbrake() { return obj("Handbrakebutton")->get_component<engine::Button>()->pressed; }
  void click(const std::string& name) { obj(name)->get_component<engine::Button>()->click(); }
  void run(float seconds) {
    const int n = static_cast<int>(seconds / kFrame + 0.5f);
    for (int i = 0; i < n; ++i) e.frame(kFrame);
  }
  void enter(engine::Collider& c) { car->on_trigger_enter(c); }
  void exit(engine::Collider& c) { car->on_trigger_exit(c); }
  // The car enters the trigger of a course object: the link's handler sees the car's collider.
  void pass(engine::SceneObject& link) {
    for (auto& comp : link.components()) comp->on_trigger_enter(*car_collider);
    if (auto* c = link.get_component<engine::Collider>()) {
      enter(*c);
      exit(*c);
    }
  }
  void pass_course(int n) {
    Course& c = courses[static_cast<std::size_t>(n - 1)];
    for (auto* link : c.links) pass(*link);
  }
};

}  // namespace mission_test
