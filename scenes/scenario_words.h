#pragma once
// Every word a game scenario may use: the engine's, then each game layer's. A layer with words
// of its own (a race's `expect race ...`) adds its registration here.

#include "engine/platform/scenario.h"

engine::ScenarioVocabulary game_scenario_words();
