#include "world/pause_code.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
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
  // Escape (and the pad's Start, which stands for it) pauses, and resumes from the panel; while a
  // screen tagged "ModalScreen" (settings, controls) is up, Escape is that screen's.
  if (engine::Engine::current().input().key_down(engine::Key::Escape) && !engine::find_with_tag("ModalScreen")) {
    if (engine::Time::time_scale() == 0.0f || (panel && panel->active_self())) Resume();
    else Paused();
  }
  if (panel && engine::Time::time_scale() == 0.0f && !panel->active_self()) panel->set_active(true);
}

engine::Routine PauseCode::Paus() {
  co_await engine::wait_seconds(1.0);
  engine::Time::set_time_scale(0.0f);
}
