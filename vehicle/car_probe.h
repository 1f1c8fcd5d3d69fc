#pragma once
// What the scenario runner reads of the player's car (`expect car ...`): the object tagged
// "Player" and its VKT_CarControllerV3.
//   speed   km/h        gear    currentGear      rpm     engineRPM
//   fuel    fuelTank    engine  engineRunning as 0 or 1
// False when there is no active object tagged "Player" with a controller, or `what` is none of
// these.

#include <string>

bool read_player_car(const std::string& what, float& value);
