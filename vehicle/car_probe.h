#pragma once
// What the scenario runner reads of the player's car (`expect car ...`): the object tagged
// "Player" and its VKT_CarControllerV3.
//   speed        km/h                  gear      currentGear
//   rpm          engineRPM             fuel      fuelTank
//   engine       engineRunning as 0 or 1
//   dent         the largest distance of any deformable vertex from its undamaged position, cm
//   sparks       contact-spark particles alive, over the car's spark pool
//   crashsounds  crash sound sources on the car ("Crash Sound AudioSource"; each removes itself
//                after its clip)
//   repaired     repaired as 0 or 1
//   tcs          TCS as 0 or 1 (1 in grip, 0 in drift)
//   handbrake    handbrakeInput (1 while the handbrake's key or button is held)
//   boost        boostInput (2.5 while the boost key is held, else 1)
// False when there is no active object tagged "Player" with a controller, or `what` is none of
// these.

#include <string>

bool read_player_car(const std::string& what, float& value);

// What the game's repair control does (`repair`): sets repairNow on the vehicle package's active
// player vehicle; the damage model undoes the dents over the following frames. False, with the
// reason in error, when the scene has no active player vehicle.
bool repair_player_car(std::string& error);
