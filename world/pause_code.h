#pragma once
// PauseCode: pause with a one-second delay, resume at once.
//
//   running ──Paused──▶ pause requested ──1 s of game time──▶ frozen (time scale 0)
//      ▲                                                         │
//      └──────────── Resume, or the start of a new scene's PauseCode ┘
//
// Resume does not cancel a pending request: a resume within the second after Paused is followed
// by the freeze when that second ends. A request made while frozen waits on frozen time.
//
// With a pause panel (the one holding Resume and the way back to the menu), the panel follows
// the state: Paused shows it, Resume hides it, and whenever the game is frozen it is on screen,
// so a freeze that follows a quick resume never leaves the player without a way out. While the
// panel is up, Paused does nothing (no request piles up under it).
//
// Escape (and a pad's Start button, which the input layer turns into Escape) calls Paused, or
// Resume while the game is frozen or the panel is up; not while a screen tagged "ModalScreen"
// (the settings, the controls) is up over it: Escape closes that screen and leaves the pause as
// it is.
//
// A shared world (the online room) sets `freezes` false: there, a pause that stopped time would
// stop the network sync and the simulation of the other players' cars, and this game would fall
// out of step with the room. Paused then shows the panel at once over the running world and only
// holds the player's own car (no throttle, handbrake on, as while it is not controllable); Resume
// hides the panel and hands the car back. The time scale stays 1 throughout.

#include "activities/popups.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarState;

class PauseCode : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> pausePanel;  // may be empty: then only the time scale changes
  bool freezes = true;  // false: time runs on under the panel and only the player's car is held

  // The car a non-freezing pause holds (null when none is held).
  VKT_CarState* held_car() const { return hold_.held(); }

  void Paused();
  void Resume();

  void on_start() override;
  void on_frame() override;

 private:
  engine::Routine Paus();
  void hold_player_car();
  void release_car();

  activities::StartHold hold_;  // the car this pause took control from
};
