#pragma once
// The world's scenario words:
//   expect ambient OP V                 the scene's ambient light intensity
//   expect camera distance|height OP V  what the follow camera follows at now (metres behind,
//                                       above: the trailer framing while noTrailer is set)
//   expect hitched 0|1                  whether the trailer hitch has hitched
//   expect rigs OP N                    lighting rigs in the scene (day and night together)
//   expect traffic moving|enabled OP N  traffic cars under AICars faster than 5 km/h, or with
//                                       their controller on (and the root active)
//   expect controller 0|1               whether the player's car's controller is enabled
//   expect mixer master|engine|effects OP V
//                                       the mixer's master gain, or the gain of a bus (0..1)
//   expect shown-speed km/h|mph         the HUD shows the player's car's speed in that unit

namespace engine {
class ScenarioVocabulary;
}

void add_world_scenario_words(engine::ScenarioVocabulary& words);
