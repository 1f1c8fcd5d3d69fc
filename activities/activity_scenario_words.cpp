/*
 * Teaches the scenario runner to drive the car tagged Player to an object and to compare the state
 * of the activities with what a scenario expects. Each word pairs an argument count with a check,
 * which sees only the text of the arguments, and a run, which works on the live scene; the run
 * converts numbers without testing them again, so it relies on the check having passed. Objects
 * are looked up afresh on each run. A missing player car counts as a failed outcome, while a
 * missing target object, clock, wallet or arrow is an error. The only thing left behind is a
 * short-lived component that goto puts on the car to hold its speed reading.
 */
#include "activities/activity_scenario_words.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "activities/circuit_race.h"
#include "activities/race_arrow.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"
#include "vkt/wheel_collider.h"

namespace {

using engine::ScenarioArgs;
using engine::ScenarioOutcome;


// Null both when no active object has the tag and when that object has no car controller; the
// expectations report the two alike.
VKT_CarControllerV3* player_car(engine::Engine& e) {
  engine::SceneObject* p = e.find_with_tag("Player");
  return p ? p->get_component<VKT_CarControllerV3>() : nullptr;
}

// The wider search, which takes in inactive objects, runs only when the plain one finds nothing.
// That lets goto reach an object that is switched off, such as one in a race course not yet open.
engine::SceneObject* named(engine::Engine& e, const std::string& name) {
  if (engine::SceneObject* o = e.find(name)) return o;
  auto all = e.find_all(name, true);
  return all.empty() ? nullptr : all.front();
}

// `at` is the index of the operator and the value follows it: 0 for `mission = 1`, 1 for `car slip
// > 0.2`. Both must exist, which the word's argument count has to ensure.
bool comparison_check(ScenarioArgs a, std::size_t at, std::string& error) {
  // The comma operator stores the message first and then makes false the returned value.
  if (!engine::scenario_is_comparison(a[at]))
    return error = "comparison must be one of < <= = >= >, got '" + a[at] + "'", false;
  return engine::scenario_number(a[at + 1], "the value", error);
}

// Needs arguments that comparison_check has accepted. On failure the expected side is rebuilt from
// the scenario's own words and the measured value stands beside it.
ScenarioOutcome compare(const std::string& what, float value, ScenarioArgs a, std::size_t at) {
  if (engine::scenario_compare(value, a[at], engine::scenario_number_of(a[at + 1]))) return ScenarioOutcome::ok();
  return ScenarioOutcome::failed(what + " " + a[at] + " " + a[at + 1], engine::scenario_format(value));
}

// The order of the tests matters. The race's routine goes on running through the whole time limit,
// so an open course must be recognised before the routine, or a race under way would read as
// countdown. The offer panel may still be up during the count, so the routine is tested before the
// panel.
const char* race_state(VKT_CarControllerV3& car, int n) {
  VKT_CarControllerV3::RaceObjects& r = car.Race(n);
  engine::SceneObject* course = r.Triggers.get();
  if (course && course->active_self()) return "racing";
  // Races count from 1 and the handles from 0; n must be 1 to 5, which the race word's check
  // ensures.
  const engine::RoutineHandle h = car.raceSequence[static_cast<std::size_t>(n - 1)];
  if (h && car.routine_running(h)) return "countdown";
  engine::SceneObject* panel = r.Panel.get();
  if (panel && panel->active_self()) return "offered";
  return "free";
}

// A car sent at a speed starts this far (metres) short of the object: half a car, half a
// gantry and a step's travel, so that it enters the object's trigger a step or two later.
constexpr float kLeadIn = 4.5f;

// After the controller's own step (components step in creation order, this one comes later), the
// car reads `kmh` for the next 0.3 s of steps, the steps in which it drives into the object; the
// speed it reads from its body can miss KMH by a bit, and a band edge is a band edge. Then it goes.
class SpeedForOneStep : public engine::Behaviour {
 public:
  // The reading to hold, in km/h. A goto without a speed holds 0.
  float kmh = 0;
  void on_physics_step() override {
    // Written before the time is tested, so the step that ends the hold still reads the set speed.
    if (auto* car = get_component<VKT_CarControllerV3>()) car->speed = kmh;
    held_ += engine::Time::fixed_delta_time();
    // Removes this component alone; the car stays and its controller's own reading counts again.
    if (held_ >= 0.3f) engine::Engine::current().destroy(*this);
  }

 private:
  // Seconds of physics time covered so far; at a step of 0.02 s the hold lasts about 15 steps.
  float held_ = 0;
};

}  // namespace

// Call it after the car's own words are registered: the `car` expectation found at that moment is
// wrapped, and one that is not there yet is not picked up.
void add_activity_scenario_words(engine::ScenarioVocabulary& words) {
  words.add_verb("goto", {1, 2,
                          [](ScenarioArgs a, std::string& error) {
                            // A name alone passes. Whether the object exists can only be told at
                            // run time, since the check has no engine to ask.
                            return a.size() < 2 || engine::scenario_number(a[1], "the speed in km/h", error);
                          },
                          [](engine::Engine& e, ScenarioArgs a) {
                            // Looks for the object rather than the controller, because the move
                            // itself needs neither a controller nor a body; each is served further
                            // down if present.
                            engine::SceneObject* p = e.find_with_tag("Player");
                            if (!p) return ScenarioOutcome::failed("a car tagged Player to move", "no active object tagged Player");
                            engine::SceneObject* to = named(e, a[0]);
                            if (!to) return ScenarioOutcome::error("no object named '" + a[0] + "'");
                            const engine::Vec3 at = to->node().position();
                            // Only the heading is taken over, so an object that leans or lies on
                            // its side does not tip the car.
                            const float yaw = to->node().euler_angles().y;
                            // The car's origin rides about half a metre over the ground. A moving car
                            // starts a few metres short of the object, so that it drives in.
                            const float kmh = a.size() > 1 ? engine::scenario_number_of(a[1]) : 0.0f;
                            const engine::Quat q = engine::euler(0, yaw, 0);
                            // Behind the object is -z in its own frame. For an object at z = 100
                            // with yaw 0, a car sent at 72 km/h starts at z = 95.5; without a
                            // positive speed it is put right at the object.
                            const engine::Vec3 back = kmh > 0 ? q * engine::Vec3{0, 0, -kLeadIn} : engine::Vec3{0, 0, 0};
                            // An object below height 0 counts as standing at 0: y = -1 gives 0.6,
                            // y = 2 gives 2.6.
                            p->node().set_position_and_rotation({at.x + back.x, std::max(at.y, 0.0f) + 0.6f, at.z + back.z}, q);
                            if (auto* body = p->get_component<engine::RigidBody>()) {
                              // The heading is read after the new pose is set, so the velocity
                              // follows it; 72 km/h becomes 20 m/s. A speed of 0 also clears what
                              // the car was doing before.
                              body->set_velocity(p->node().forward() * (kmh / 3.6f));
                              // Spin left from earlier driving would turn the car off its new
                              // heading.
                              body->set_angular_velocity({0, 0, 0});
                            }
                            // The speed the car reads from its body can miss KMH by a bit (a band
                            // edge is a band edge): for the next physics step it reads KMH itself.
                            if (auto* car = p->get_component<VKT_CarControllerV3>()) {
                              // Covers whatever reads the speed before the next physics step; the
                              // component takes over from there.
                              car->speed = kmh;
                              p->add_component<SpeedForOneStep>().kmh = kmh;
                            }
                            return ScenarioOutcome::ok();
                          }});

  // `expect car slip OP V` joins the car's own values (vehicle/car_scenario_words.h).
  const engine::ScenarioWord* car_word = words.expectation("car");
  // A copy, captured by value in both functions below: they run long after this local is gone, and
  // the pointer leads into the vocabulary that is about to be changed. Without car words the
  // fallback has no functions, and the tests for that below apply.
  engine::ScenarioWord base = car_word ? *car_word : engine::ScenarioWord{3, 3, nullptr, nullptr};
  words.add_expectation(
      "car", {3, 3,
              [base](ScenarioArgs a, std::string& e) {
                // Here the operator comes second, after the word slip, hence index 1.
                if (a[0] == "slip") return comparison_check(a, 1, e);
                return base.check ? base.check(a, e) : true;
              },
              [base](engine::Engine& e, ScenarioArgs a) {
                if (a[0] != "slip")
                  return base.run ? base.run(e, a) : ScenarioOutcome::error("no car values in this game");
                VKT_CarControllerV3* car = player_car(e);
                if (!car) return ScenarioOutcome::failed("a car tagged Player", "none");
                // Stays 0 if the wheel, its physics wheel or the ground contact is missing.
                float slip = 0;
                if (VKT_WheelCollider* w = car->RearRightWheelCollider.get())
                  if (engine::PhysicsWheel* pw = w->WheelCollider()) {
                    engine::WheelHit hit;
                    // The sign only tells the side, so a slide of -0.4 and one of 0.4 both compare
                    // as 0.4.
                    if (pw->get_ground_hit(hit)) slip = std::fabs(hit.sideways_slip);
                  }
                return compare("slip", slip, a, 1);
              }});

  words.add_expectation("mission", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison_check(a, 0, e); },
                                    [](engine::Engine& e, ScenarioArgs a) {
                                      VKT_CarControllerV3* car = player_car(e);
                                      if (!car) return ScenarioOutcome::failed("a car tagged Player", "none");
                                      return compare("inmission", static_cast<float>(car->inmission), a, 0);
                                    }});

  words.add_expectation("circuit", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison_check(a, 0, e); },
                                    [](engine::Engine& e, ScenarioArgs a) {
                                      // The search has to take in inactive components: the HUD
                                      // builds this clock disabled, and the circuit's start
                                      // switches it on.
                                      Timer* t = e.find_component<Timer>(true);
                                      if (!t) return ScenarioOutcome::error("this scene has no circuit clock");
                                      return compare("circuit seconds left", t->timer, a, 0);
                                    }});

  words.add_expectation("cash", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison_check(a, 0, e); },
                                 [](engine::Engine& e, ScenarioArgs a) {
                                   engine::SceneObject* canvas = e.find_with_tag("CanvasVKT");
                                   Money* m = canvas ? canvas->get_component<Money>() : nullptr;
                                   if (!m) return ScenarioOutcome::error("this scene has no wallet on CanvasVKT");
                                   return compare("cash", static_cast<float>(m->Cash), a, 0);
                                 }});

  words.add_expectation("coins", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison_check(a, 0, e); },
                                  [](engine::Engine& e, ScenarioArgs a) {
                                    int shown = 0;
                                    // Each comparison adds 0 or 1. A look-up by tag finds only
                                    // active objects, so with all 30 built and 3 switched off the
                                    // sum is 27.
                                    for (int n = 1; n <= 30; ++n) shown += e.find_with_tag("coin" + std::to_string(n)) != nullptr;
                                    return compare("coins shown", static_cast<float>(shown), a, 0);
                                  }});

  // `expect arrow hidden`, `expect arrow target NAME`: the arrow over the car is out and turned
  // toward the object NAME (within 2 degrees, seen from above), which is the next checkpoint.
  words.add_expectation(
      "arrow", {1, 2,
                [](ScenarioArgs a, std::string& error) {
                  // The count range of 1 to 2 would let `hidden NAME` or a bare `target` through,
                  // so each form is tied to its own length here.
                  if (a[0] == "hidden" && a.size() == 1) return true;
                  if (a[0] == "target" && a.size() == 2) return true;
                  return error = "arrow takes 'hidden' or 'target NAME'", false;
                },
                [](engine::Engine& e, ScenarioArgs a) {
                  RaceArrow* arrow = e.find_component<RaceArrow>(true);
                  if (!arrow) return ScenarioOutcome::error("this scene has no race arrow");
                  engine::SceneObject* shape = arrow->arrow.get();
                  // A shape that is on under a parent that is off cannot be seen, so it counts as
                  // hidden.
                  const bool shown = shape && shape->active_in_hierarchy();
                  engine::SceneObject* t = arrow->target();
                  if (a[0] == "hidden") {
                    if (!shown) return ScenarioOutcome::ok();
                    return ScenarioOutcome::failed("arrow hidden", "shown toward " + (t ? t->name() : std::string("nothing")));
                  }
                  if (!shown || !t) return ScenarioOutcome::failed("arrow target " + a[1], "hidden");
                  // The name is compared before the angle, so a wrong checkpoint is reported as
                  // such and not as a bad direction.
                  if (t->name() != a[1]) return ScenarioOutcome::failed("arrow target " + a[1], "target " + t->name());
                  engine::Vec3 to = t->node().position() - shape->node().position();
                  engine::Vec3 f = shape->node().forward();
                  // Drops the height from both directions: a checkpoint above or below the arrow,
                  // or a tilt of the arrow, does not add to the angle.
                  to.y = f.y = 0;
                  // Right above or below the target there is no direction to compare, and
                  // normalising a zero vector would give no usable number.
                  if (glm::length(to) < 1e-3f) return ScenarioOutcome::ok();
                  // Rounding can push the dot product of two unit vectors slightly past 1, where
                  // acos has no result. A dot product of 0.9995 is about 1.8 degrees and passes;
                  // 0.999 is about 2.6 and fails.
                  const float off = std::acos(std::clamp(glm::dot(glm::normalize(to), glm::normalize(f)), -1.0f, 1.0f)) *
                                    engine::kRad2Deg;
                  if (off <= 2.0f) return ScenarioOutcome::ok();
                  return ScenarioOutcome::failed("arrow toward " + a[1], engine::scenario_format(off) + " degrees off");
                }});

  words.add_expectation(
      "race", {2, 2,
               [](ScenarioArgs a, std::string& error) {
                 // The range also keeps the index into the car's race handles valid when the word
                 // runs.
                 if (!engine::scenario_whole(a[0], "the race", 1, 5, error)) return false;
                 if (a[1] != "free" && a[1] != "offered" && a[1] != "countdown" && a[1] != "racing")
                   return error = "race state must be free, offered, countdown or racing, got '" + a[1] + "'", false;
                 return true;
               },
               [](engine::Engine& e, ScenarioArgs a) {
                 VKT_CarControllerV3* car = player_car(e);
                 if (!car) return ScenarioOutcome::failed("a car tagged Player", "none");
                 const std::string state = race_state(*car, static_cast<int>(engine::scenario_number_of(a[0])));
                 if (state == a[1]) return ScenarioOutcome::ok();
                 return ScenarioOutcome::failed("race " + a[0] + " " + a[1], state);
               }});
}
