/*
 * Registers expectations that compare a scenario's written values with the state of the running
 * scene. Each word pairs a check, which sees only the arguments and explains a bad one through its
 * error string, with an evaluation that reads the engine. The evaluations rely on the check having
 * passed: they index and convert arguments without testing them again. They answer ok, failed with
 * the expected and the actual value, or, for several words, error when the scene lacks the object
 * to measure.
 */
#include "world/world_scenario_words.h"

#include <string>

#include <cmath>
#include <cstdlib>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/ui/widgets.h"
#include "engine/platform/scenario.h"
#include "engine/render/lighting.h"
#include "vehicle/car_controller.h"
#include "vkt/audio_source_factory.h"
#include "vkt/car_camera.h"
#include "vkt/units.h"
#include "world/trailer_hitch.h"

namespace {

using engine::ScenarioArgs;
using engine::ScenarioOutcome;


// Checks an operator at position at and a number right after it, so the word must take at least at
// + 2 arguments: camera passes 1 and takes three. The comma expression stores the message and then
// returns false.
bool comparison(ScenarioArgs a, std::size_t at, const char* what, std::string& error) {
  if (!engine::scenario_is_comparison(a[at]))
    return error = "comparison must be one of < <= = >= >, got '" + a[at] + "'", false;
  return engine::scenario_number(a[at + 1], what, error);
}

// Converts v again from its text, which comparison() has already accepted as a number. With a
// reading of 0.4, "ambient > 0.5" fails with "ambient > 0.5" as the expected text and the
// formatted 0.4 as the actual one.
ScenarioOutcome compare(const std::string& name, float value, const std::string& op, const std::string& v) {
  if (engine::scenario_compare(value, op, engine::scenario_number_of(v))) return ScenarioOutcome::ok();
  return ScenarioOutcome::failed(name + " " + op + " " + v, engine::scenario_format(value));
}

bool zero_or_one(const std::string& s, std::string& error) { return engine::scenario_whole(s, "the flag", 0, 1, error); }

}  // namespace

// The lambdas capture nothing, so the vocabulary can call them long after this function has
// returned.
void add_world_scenario_words(engine::ScenarioVocabulary& words) {
  words.add_expectation("ambient", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison(a, 0, "the ambient", e); },
                                    [](engine::Engine& eng, ScenarioArgs a) {
                                      return compare("ambient", eng.lighting().ambient_intensity, a[0], a[1]);
                                    }});

  words.add_expectation(
      "camera", {3, 3,
                 [](ScenarioArgs a, std::string& e) {
                   // Restricting the name here lets the evaluation treat whatever is not
                   // "distance" as height.
                   if (a[0] != "distance" && a[0] != "height")
                     return e = "camera value must be distance or height, got '" + a[0] + "'", false;
                   return comparison(a, 1, "the camera value", e);
                 },
                 [](engine::Engine& eng, ScenarioArgs a) {
                   const VKT_CarCamera* cam = eng.find_component<VKT_CarCamera>();
                   // A scene without a follow camera has no value to compare, so this is an error
                   // and not a failed comparison.
                   if (!cam) return ScenarioOutcome::error("no follow camera in this scene");
                   const float v = a[0] == "distance" ? cam->followDistance() : cam->followHeight();
                   return compare("camera " + a[0], v, a[1], a[2]);
                 }});

  words.add_expectation("hitched", {1, 1, [](ScenarioArgs a, std::string& e) { return zero_or_one(a[0], e); },
                                    [](engine::Engine& eng, ScenarioArgs a) {
                                      const auto* hitch = eng.find_component<Titi_AttachCarTrailer>();
                                      if (!hitch) return ScenarioOutcome::error("no trailer hitch in this scene");
                                      const bool want = a[0] == "1";
                                      if (hitch->hitched() == want) return ScenarioOutcome::ok();
                                      return ScenarioOutcome::failed(std::string("hitched ") + a[0], hitch->hitched() ? "1" : "0");
                                    }});

  words.add_expectation("rigs", {2, 2, [](ScenarioArgs a, std::string& e) { return comparison(a, 0, "the count", e); },
                                 [](engine::Engine& eng, ScenarioArgs a) {
                                   // Both kinds go into one sum, so one day rig and one night rig
                                   // give 2, and the word cannot tell which kind is present.
                                   const auto n = eng.find_all("LightDay").size() + eng.find_all("LightNight").size();
                                   return compare("rigs", static_cast<float>(n), a[0], a[1]);
                                 }});

  words.add_expectation(
      "traffic", {3, 3,
                  [](ScenarioArgs a, std::string& e) {
                    if (a[0] != "moving" && a[0] != "enabled")
                      return e = "traffic value must be moving or enabled, got '" + a[0] + "'", false;
                    return comparison(a, 1, "the count", e);
                  },
                  [](engine::Engine& eng, ScenarioArgs a) {
                    int n = 0;
                    // Counts by the tag on the controller's own object, each match adding 0 or 1.
                    // Both forms need the controller active and enabled; "moving" also needs a
                    // speed above 5, so a car at exactly 5 is left out.
                    for (const VKT_CarControllerV3* c : eng.find_components<VKT_CarControllerV3>())
                      if (c->object().tag() == "AICar")
                        n += a[0] == "moving" ? (c->is_active_and_enabled() && c->speed > 5.0f) : c->is_active_and_enabled();
                    return compare("traffic " + a[0], static_cast<float>(n), a[1], a[2]);
                  }});

  words.add_expectation(
      "mixer", {3, 3,
                [](ScenarioArgs a, std::string& e) {
                  if (a[0] != "master" && a[0] != "engine" && a[0] != "effects")
                    return e = "mixer gain must be master, engine or effects, got '" + a[0] + "'", false;
                  return comparison(a, 1, "the gain", e);
                },
                [](engine::Engine& eng, ScenarioArgs a) {
                  const auto& m = eng.service<engine::AudioMixer>();
                  // The last branch needs no test of its own: the check admits only three names,
                  // so what remains is "effects".
                  const float g = a[0] == "master" ? m.master_gain()
                                  : a[0] == "engine" ? m.bus_gain(VKT_AudioSourceFactory::kEngineBus)
                                                     : m.bus_gain(VKT_AudioSourceFactory::kEffectsBus);
                  return compare("mixer " + a[0], g, a[1], a[2]);
                }});

  // The HUD's speed: the dashboard's number is the player's car's speed in that unit (within one,
  // for the frame between the reading and the car's next step) and its unit label says so.
  words.add_expectation(
      "shown-speed", {1, 1,
                      [](ScenarioArgs a, std::string& e) {
                        if (a[0] != "km/h" && a[0] != "mph") return e = "the unit must be km/h or mph, got '" + a[0] + "'", false;
                        return true;
                      },
                      [](engine::Engine& eng, ScenarioArgs a) {
                        engine::SceneObject* p = eng.find_with_tag("Player");
                        auto* c = p ? p->get_component<VKT_CarControllerV3>() : nullptr;
                        engine::SceneObject* number = eng.find("DashSpeed");
                        engine::SceneObject* unit = eng.find("DashUnit");
                        auto* nt = number ? number->get_component<engine::TextLabel>() : nullptr;
                        auto* ut = unit ? unit->get_component<engine::TextLabel>() : nullptr;
                        if (!c || !nt || !ut) return ScenarioOutcome::error("no player's car or dashboard in this scene");
                        // The sign is dropped because the dashboard is compared with a magnitude.
                        // For km/h, a speed of -50.4 wants 50.4: a label reading 49 is 1.4 away
                        // and passes, 48 is 2.4 away and fails, reported against the rounded 50.
                        // The unit label must match exactly as well.
                        const float kmh = std::fabs(c->speed);
                        const float want = a[0] == "mph" ? kmh / units::kKmPerMile : kmh;
                        const float shown = static_cast<float>(std::atof(nt->text.c_str()));
                        if (ut->text == a[0] && std::fabs(shown - want) <= 1.5f) return ScenarioOutcome::ok();
                        return ScenarioOutcome::failed(engine::scenario_format(std::round(want)) + " " + a[0],
                                                       nt->text + " " + ut->text);
                      }});

  words.add_expectation("controller", {1, 1, [](ScenarioArgs a, std::string& e) { return zero_or_one(a[0], e); },
                                       [](engine::Engine& eng, ScenarioArgs a) {
                                         engine::SceneObject* p = eng.find_with_tag("Player");
                                         auto* c = p ? p->get_component<VKT_CarControllerV3>() : nullptr;
                                         // A missing player's car, or one without this controller,
                                         // fails the expectation here, whichever flag was asked
                                         // for, where the other words report an error.
                                         if (!c) return ScenarioOutcome::failed("a car tagged Player", "none");
                                         // Reads the component's own switch, whereas the traffic
                                         // count also requires it to be active.
                                         const bool on = c->enabled();
                                         if (on == (a[0] == "1")) return ScenarioOutcome::ok();
                                         return ScenarioOutcome::failed("controller " + a[0], on ? "1" : "0");
                                       }});
}
