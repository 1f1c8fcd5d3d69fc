#pragma once
// The online world's scenario words:
//   expect online players OP N           the room's player count (us included)
//   expect remote NAME colour R G B A    the body colour shown on the car of the remote player
//                                        whose nickname is NAME (each channel within 0.01)
#include "engine/platform/scenario.h"

void add_online_scenario_words(engine::ScenarioVocabulary& words);
