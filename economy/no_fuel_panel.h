#pragma once
// The dashboard's no-fuel rule: every frame after the updates, while the HUD's dashboard is
// enabled and there is an active player vehicle, a tank below 1 litre shows the no-fuel panel
// (with the paid and the video refill). The rule never hides the panel; the refills do.

#include "engine/core/scene_object.h"

inline constexpr float kNoFuelPanelLitres = 1.0f;  // the panel shows below this

// Shows `NoFuelPanel` when `fuelTank` (litres) is below kNoFuelPanelLitres; never hides it.
inline void UpdateNoFuelPanel(engine::SceneObject* NoFuelPanel, float fuelTank) {
  if (NoFuelPanel && fuelTank < kNoFuelPanelLitres && !NoFuelPanel->active_self()) NoFuelPanel->set_active(true);
}
