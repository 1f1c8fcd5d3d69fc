#pragma once
// The activities' scenario words, registered with the runner by the game:
//   goto NAME [KMH]            the car tagged "Player" onto the named object, facing its heading,
//                              stopped; with KMH it starts 4.5 m short of it at KMH along that
//                              heading and reads exactly KMH for 0.3 s, so that the trigger-enter
//                              of the steps in which it drives in sees that speed
//   expect car slip OP V       the rear right wheel's sideways slip (0 in the air)
//   expect mission OP V        the car's `inmission` (0 free, 1 a race or the drift quest)
//   expect circuit OP V        the circuit clock's seconds left (its Timer's `timer`)
//   expect cash OP V           the HUD wallet's balance
//   expect coins OP V          how many of coin1 .. coin30 stand in the world (active)
//   expect race N free|offered|countdown|racing
//                              race N as the car lives it: offered = its panel shown, countdown =
//                              its sequence running before START, racing = its course out
//   expect arrow hidden        the arrow over the car is away (no race nor circuit running)
//   expect arrow target NAME   the arrow is out, its target is the object NAME and it points at
//                              it within 2 degrees, seen from above

#include "engine/platform/scenario.h"

void add_activity_scenario_words(engine::ScenarioVocabulary& words);
