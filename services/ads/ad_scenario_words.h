#pragma once
// The scenario verb of the rewarded videos:
//   ad finished|skipped|failed|unready   what the next video does (ads::Outcome)

#include "engine/platform/scenario.h"

namespace ads {
void add_scenario_words(engine::ScenarioVocabulary& words);
}
