/*
 * Feeds raw bytes to the scenario parser, a short scenario run and the JSON content readers.
 * Rejected input returns 0 just as accepted input does, because a finding shows as a crash or
 * sanitizer report. Many inputs can share one process, so the run clears the log first and
 * restores the time scale last.
 */
#include "fuzz/fuzz_targets.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/platform/scenario.h"
#include "engine/ui/widgets.h"
#include "scenes/car_factory.h"
#include "scenes/scenario_words.h"
#include "vkt/settings.h"

namespace {

// The game's words, with the one that writes files made harmless.
engine::ScenarioVocabulary words() {
  engine::ScenarioVocabulary v = game_scenario_words();
  v.add_verb("screenshot", {1, 1, nullptr, [](engine::Engine&, engine::ScenarioArgs) {
                              return engine::ScenarioOutcome::ok();
                            }});
  return v;
}

std::string text_of(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps zero bytes inside the text instead of ending it at the first one.
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

int fuzz_scenario_parse(const std::uint8_t* data, std::size_t size) {
  engine::set_log_quiet(true);
  // Built once and reused, so repeated inputs pay only for parsing.
  static const engine::ScenarioVocabulary v = words();
  std::vector<engine::ScenarioLine> lines;
  std::string error;
  engine::ScenarioParser::parse("fuzz.scn", text_of(data, size), v, lines, error);
  return 0;
}

int fuzz_scenario_run(const std::uint8_t* data, std::size_t size) {
  engine::set_log_quiet(true);
  engine::clear_log();
  std::vector<engine::ScenarioLine> lines;
  std::string error;
  if (!engine::ScenarioParser::parse("fuzz.scn", text_of(data, size), words(), lines, error)) return 0;
  engine::Engine e;
  e.create_object("Cashtext").add_component<engine::TextLabel>().text = "12,000 $";
  e.create_object("Next2").add_component<engine::Button>();
  e.create_object("InputField").add_component<engine::TextInput>().character_limit = 10;
  auto& s = e.create_object("FrontCamber").add_component<engine::Slider>();
  s.min_value = -10;
  s.max_value = 10;
  e.create_object("Car").set_tag("Player");
  engine::ScenarioRunner r(e, "fuzz.scn", std::move(lines), words());
  // The frame limit is tested first and bounds scripts that would not end by themselves: 300
  // frames of 1/60 s are 5 seconds of game time.
  for (int frame = 0; frame < 300 && r.before_frame(); ++frame) {
    e.frame(1.0f / 60);
    r.after_frame(1.0f / 60);
  }
  // The time scale is set on the class, not on e, so a changed value would outlive this engine and
  // slow or speed up the next input.
  engine::Time::set_time_scale(1.0f);
  return 0;
}

int fuzz_content(const std::uint8_t* data, std::size_t size) {
  // The false turns exceptions off: malformed JSON comes back as a discarded value.
  const nlohmann::json doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  std::vector<VehicleSpec> specs;
  std::string error;
  parse_vehicles(doc, specs, error);
  VKTSettings settings;
  VKTSettings::Parse(doc, settings, error);
  // The key is checked first because operator[] on a const document must not be given a missing
  // one.
  if (doc.is_object() && doc.contains("vkt")) VKTSettings::Parse(doc["vkt"], settings, error);
  return 0;
}
