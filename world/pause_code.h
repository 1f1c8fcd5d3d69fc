#pragma once
// PauseCode: pause with a one-second delay, resume at once.
//
//   running ──Paused──▶ pause requested ──1 s of game time──▶ frozen (time scale 0)
//      ▲                                                         │
//      └──────────── Resume, or the start of a new scene's PauseCode ┘
//
// Resume does not cancel a pending request: a resume within the second after Paused is followed
// by the freeze when that second ends. A request made while frozen waits on frozen time.

#include "engine/core/behaviour.h"

class PauseCode : public engine::Behaviour {
 public:
  void Paused() { start_routine(Paus()); }
  void Resume();

  void on_start() override;

 private:
  engine::Routine Paus();
};
