#include "world/pause_code.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/time/time.h"
#include "vkt/car_state.h"

void PauseCode::on_start() { engine::Time::set_time_scale(1.0f); }

void PauseCode::Paused() {
  engine::SceneObject* panel = pausePanel.get();
  if (panel && panel->active_self()) return;
  if (freezes) start_routine(Paus());
  else hold_player_car();
  if (panel) panel->set_active(true);
}

void PauseCode::Resume() {
  engine::Time::set_time_scale(1.0f);
  release_car();
  if (engine::SceneObject* panel = pausePanel.get()) panel->set_active(false);
}

// A car already held by someone else (its first second in the world) is theirs to hand back.
void PauseCode::hold_player_car() {
  if (!hold_.held()) hold_.hold(engine::find_with_tag("Player"));
}

void PauseCode::release_car() { hold_.release(); }

void PauseCode::on_frame() {
  engine::SceneObject* panel = pausePanel.get();
  // Escape (and the pad's Start, which stands for it) pauses, and resumes from the panel; while a
  // screen tagged "ModalScreen" (settings, controls) is up, Escape is that screen's.
  if (engine::Engine::current().input().key_down(engine::Key::Escape) && !engine::find_with_tag("ModalScreen")) {
    if (engine::Time::time_scale() == 0.0f || (panel && panel->active_self())) Resume();
    else Paused();
  }
  if (panel && engine::Time::time_scale() == 0.0f && !panel->active_self()) panel->set_active(true);
  // Under a non-freezing pause the player's car may come only now (the room joined meanwhile).
  if (!freezes && !hold_.held() && panel && panel->active_self()) hold_player_car();
}

engine::Routine PauseCode::Paus() {
  co_await engine::wait_seconds(1.0);
  engine::Time::set_time_scale(0.0f);
}
