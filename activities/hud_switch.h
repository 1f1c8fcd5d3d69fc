#pragma once
// HudSwitch: hides and shows the driving HUD for the activities' cut-scenes (race countdowns,
// scenery fly-bys, the circuit's countdown). The scene's HideCanvas (world/hide_canvas.h) is
// one; it sits above the activities in the layer order, so they reach it through this.
// Both calls are idempotent.

#include "engine/core/behaviour.h"

class HudSwitch : public engine::Behaviour {
 public:
  virtual void HideTheCanvas() = 0;
  virtual void ShowCanvas() = 0;
};
