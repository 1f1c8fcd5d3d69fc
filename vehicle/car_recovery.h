#pragma once
// Putting a car back on the road: the reset the player asks for, and the one the game does by
// itself for a car that has fallen below the world or lies on its roof or side.
//
//   RecoveryPoint   a place a car may be put back on: the node's position and heading (a spawn
//                   point, a point along a road). The level places them.
//   recover_car     moves the car to the active recovery point nearest (across the ground) to
//                   where it last stood on its wheels, upright on that point's heading, 0.1 m
//                   above it (a point stands where a spawned car would), and stops it: no speed,
//                   no spin, first gear, the engine at idle. With no recovery point in the scene it is
//                   put back where it last stood on its wheels.
//   CarRecovery     on a player's car: recovers it at once when it is below the world
//                   (fall_floor_y), and when it has been on its roof or side (its up axis less
//                   than 45 degrees above the horizon) for upside_seconds of game time.

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/input/input.h"

class VKT_CarControllerV3;

class RecoveryPoint : public engine::Behaviour {};

class CarRecovery : public engine::Behaviour {
 public:
  float fall_floor_y = -25.0f;   // metres: below this the car has left the world
  float upside_seconds = 2.5f;  // before the package's own righting in place (3 s)
  // The player's reset key (rebindable, world/key_bindings.h): puts the car back at once.
  static inline engine::Key resetKey = engine::Key::R;

  void on_start() override;
  void on_frame() override;

  // Where the car last stood on its wheels (its position when it started, until then).
  const engine::Vec3& last_on_wheels() const { return last_on_wheels_; }
  void recovered() { upside_for_ = 0.0f; }

 private:
  engine::Vec3 last_on_wheels_{0, 0, 0};
  float upside_for_ = 0.0f;
};

void recover_car(VKT_CarControllerV3& car);
// Stops the car where it stands, as recover_car leaves it: no speed, no spin, wheels still, first
// gear, the engine at idle. For a car moved to a standing start.
void bring_to_rest(VKT_CarControllerV3& car);
// The player's car (tagged "Player"); false with the reason when there is none.
bool recover_player_car(std::string& error);
