#include "world/pause_code.h"

#include "engine/time/time.h"

void PauseCode::on_start() { engine::Time::set_time_scale(1.0f); }

void PauseCode::Resume() { engine::Time::set_time_scale(1.0f); }

engine::Routine PauseCode::Paus() {
  co_await engine::wait_seconds(1.0);
  engine::Time::set_time_scale(0.0f);
}
