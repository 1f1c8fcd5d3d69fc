/*
 * Forwards each call to the current engine's TimeState, so no clock value is kept here between
 * calls.
 */
#include "engine/time/time.h"

#include "engine/core/engine.h"

namespace engine {

namespace {
TimeState& ts() { return Engine::current().time(); }
}  // namespace

double Time::time() { return ts().time; }
double Time::unscaled_time() { return ts().unscaled_time; }
float Time::delta_time() {
  const TimeState& t = ts();
  return t.in_physics_step ? t.fixed_delta_time : t.delta_time;
}
float Time::unscaled_delta_time() { return ts().unscaled_delta_time; }
float Time::fixed_delta_time() { return ts().fixed_delta_time; }
void Time::set_fixed_delta_time(float seconds) {
  // Zero and negative lengths are ignored and the old step length stays.
  if (seconds > 0.0f) ts().fixed_delta_time = seconds;
}
float Time::time_scale() { return ts().time_scale; }
// Negative scales become 0, which is the freeze.
void Time::set_time_scale(float scale) { ts().time_scale = scale < 0.0f ? 0.0f : scale; }
std::int64_t Time::frame_count() { return ts().frame_count; }

}  // namespace engine
