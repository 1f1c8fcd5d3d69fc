/*
 * Registers the words with which a scenario checks, moves, recovers and repairs the player's car.
 * Each entry gives the least and greatest number of arguments, a function that checks them and one
 * that acts. The acting functions index and convert their arguments without testing them again, so
 * they rely on the check having passed. The work on the car itself is mostly left to the probe and
 * recovery functions, whose reasons become the failure text.
 */
#include "vehicle/car_scenario_words.h"

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "vehicle/car_probe.h"
#include "vehicle/car_recovery.h"

namespace {

using engine::ScenarioArgs;
using engine::ScenarioOutcome;

// Must match the names read_player_car handles: one added only here would pass the check, then
// fail with the message about a missing car.
constexpr const char* kCarValues[] = {"speed", "gear", "rpm", "fuel", "engine", "dent", "sparks", "crashsounds",
                                      "repaired", "tcs", "handbrake", "boost"};


}  // namespace

void add_car_scenario_words(engine::ScenarioVocabulary& words) {
  words.add_expectation(
      "car", {3, 3,
              [](ScenarioArgs a, std::string& error) {
                bool known = false;
                // Compares text, not pointers, because a[0] is a std::string.
                for (const char* c : kCarValues) known = known || a[0] == c;
                if (!known)
                  return error = "car value must be speed, gear, rpm, fuel, engine, dent, sparks, crashsounds, "
                                 "repaired, tcs, handbrake or boost, got '" + a[0] + "'",
                         false;
                if (!engine::scenario_is_comparison(a[1]))
                  return error = "comparison must be one of < <= = >= >, got '" + a[1] + "'", false;
                return engine::scenario_number(a[2], "the car value", error);
              },
              [](engine::Engine&, ScenarioArgs a) {
                float value = 0;
                // The name was checked already, so false here is reported as a missing car.
                if (!read_player_car(a[0], value))
                  return ScenarioOutcome::failed("a car tagged Player", "no car tagged Player with a controller");
                if (engine::scenario_compare(value, a[1], engine::scenario_number_of(a[2]))) return ScenarioOutcome::ok();
                // Shows the expectation beside the reading: for "dent < 5" with a dent of 7, the
                // wanted side is "dent < 5" and the other is the formatted 7.
                return ScenarioOutcome::failed(a[0] + " " + a[1] + " " + a[2], engine::scenario_format(value));
              }});

  words.add_verb("teleport", {3, 4,
                              [](ScenarioArgs a, std::string& error) {
                                // Covers the optional yaw too, as it loops over however many
                                // arguments were given.
                                for (const std::string& s : a)
                                  if (!engine::scenario_number(s, "a coordinate", error)) return false;
                                return true;
                              },
                              [](engine::Engine& eng, ScenarioArgs a) {
                                engine::SceneObject* p = eng.find_with_tag("Player");
                                if (!p)
                                  return ScenarioOutcome::failed("a car tagged Player to move",
                                                                 "no active object tagged Player");
                                // Without a fourth argument the car faces yaw 0; it does not keep
                                // its heading.
                                const float yaw = a.size() > 3 ? engine::scenario_number_of(a[3]) : 0.0f;
                                // Pitch and roll become zero, so the car arrives level, at exactly
                                // the height given: unlike recover_car, nothing is added to Y.
                                p->node().set_position_and_rotation(
                                    {engine::scenario_number_of(a[0]), engine::scenario_number_of(a[1]), engine::scenario_number_of(a[2])}, engine::euler(0, yaw, 0));
                                // A teleported car arrives at rest.
                                if (auto* body = p->get_component<engine::RigidBody>()) {
                                  body->set_velocity({0, 0, 0});
                                  body->set_angular_velocity({0, 0, 0});
                                }
                                return ScenarioOutcome::ok();
                              }});

  // Takes no arguments, so there is no check function.
  words.add_verb("recover", {0, 0, nullptr, [](engine::Engine&, ScenarioArgs) {
                               std::string why;
                               if (!recover_player_car(why)) return ScenarioOutcome::failed("a player car to recover", why);
                               return ScenarioOutcome::ok();
                             }});

  words.add_verb("repair", {0, 0, nullptr, [](engine::Engine&, ScenarioArgs) {
                              std::string why;
                              if (!repair_player_car(why)) return ScenarioOutcome::failed("a player car to repair", why);
                              return ScenarioOutcome::ok();
                            }});
}
