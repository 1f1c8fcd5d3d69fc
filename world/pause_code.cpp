#include "world/pause_code.h"

#include "engine/time/time.h"

void PauseCode::on_start() { engine::Time::set_time_scale(1.0f); }

void PauseCode::Paused() {
  engine::SceneObject* panel = pausePanel.get();
  if (panel && panel->active_self()) return;
  start_routine(Paus());
  if (panel) panel->set_active(true);
}

void PauseCode::Resume() {
  engine::Time::set_time_scale(1.0f);
  if (engine::SceneObject* panel = pausePanel.get()) panel->set_active(false);
}

void PauseCode::on_frame() {
  engine::SceneObject* panel = pausePanel.get();
  if (panel && engine::Time::time_scale() == 0.0f && !panel->active_self()) panel->set_active(true);
}

engine::Routine PauseCode::Paus() {
  co_await engine::wait_seconds(1.0);
  engine::Time::set_time_scale(0.0f);
}
