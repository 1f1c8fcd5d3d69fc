#pragma once
// Game time. The frame time is scaled by time_scale; physics runs in fixed steps of
// fixed_delta_time (usually 0.02 s) as often as the accumulated scaled time allows. A time scale of
// 0 freezes physics and every timed wait while frames go on.

#include <cstdint>

namespace engine {

struct TimeState {
  double time = 0.0;             // scaled seconds since start
  double unscaled_time = 0.0;    // real seconds since start
  float delta_time = 0.0f;       // scaled length of this frame
  float unscaled_delta_time = 0.0f;
  float fixed_delta_time = 0.02f;  // physics step length, seconds
  float time_scale = 1.0f;
  float maximum_delta_time = 1.0f / 3.0f;  // a long hitch never runs more physics than this
  std::int64_t frame_count = 0;
  bool in_physics_step = false;
};

// Read by game code (the current engine's clock). Inside on_physics_step, delta_time() is the
// physics step length, as the step's arithmetic expects.
struct Time {
  static double time();
  static double unscaled_time();
  static float delta_time();
  static float unscaled_delta_time();
  static float fixed_delta_time();
  static void set_fixed_delta_time(float seconds);
  static float time_scale();
  static void set_time_scale(float scale);
  static std::int64_t frame_count();
};

}  // namespace engine
