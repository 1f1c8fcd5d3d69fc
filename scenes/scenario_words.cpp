/*
 * One vocabulary object starts with the engine's words and passes through each layer's
 * registration in turn. A layer's words are known to scenarios only if its call stands in this
 * chain.
 */
#include "scenes/scenario_words.h"

#include "activities/activity_scenario_words.h"
#include "online/online_scenario_words.h"
#include "services/ads/ad_scenario_words.h"
#include "vehicle/car_scenario_words.h"
#include "world/world_scenario_words.h"

engine::ScenarioVocabulary game_scenario_words() {
  engine::ScenarioVocabulary words = engine::ScenarioVocabulary::engine_words();
  ads::add_scenario_words(words);
  add_car_scenario_words(words);
  // After the car's words: `expect car slip` joins the car's values.
  add_activity_scenario_words(words);
  add_world_scenario_words(words);
  add_online_scenario_words(words);
  return words;
}
