#pragma once
// The car's scenario words, registered with the runner by the game:
//   expect car speed|gear|rpm|fuel|engine|dent|sparks|crashsounds|repaired|tcs OP V
//                                  (OP one of < <= = >= >; what each reads: vehicle/car_probe.h)
//   teleport X Y Z [YAW]           moves the car tagged "Player" there and stops it
//   repair                         asks for a repair, as the game's repair control does
//   recover                        puts the car back on the nearest road (vehicle/car_recovery.h)

#include "engine/platform/scenario.h"

void add_car_scenario_words(engine::ScenarioVocabulary& words);
