#pragma once
// HideCanvas: hides and shows the driving HUD for cut-scenes (race fly-bys, scenery spots, the
// circuit race). It sits on the HUD canvas, the object tagged "CanvasVKT", next to the vehicle
// package's on-screen driving controls (VKT_MobileControls) and dashboard display (VKT_Dashboard).
//   start          find the objects tagged "OptionsButton", "Dashboard" and "ControllerBut"
//   HideTheCanvas  deactivate them, then disable the package's HUD components on this same object
//   ShowCanvas     activate them and enable those components again
// Both are idempotent. An object not found at start is skipped, and so is a component that the
// canvas does not carry. Components of the same types on other objects (a second dashboard on
// a child, say) are left alone: the switch is about this canvas's own HUD parts. The package has
// no separate gauges component: its dashboard display draws the gauges, so disabling it covers
// both.

#include "activities/hud_switch.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class HideCanvas : public HudSwitch {
 public:
  void HideTheCanvas() override { SetShown(false); }
  void ShowCanvas() override { SetShown(true); }

  void on_start() override;

  engine::SceneObject* options_button() const { return OptionsButton.get(); }
  engine::SceneObject* dashboard() const { return Dashboard.get(); }
  engine::SceneObject* controller_but() const { return ControllerBut.get(); }

 private:
  void SetShown(bool shown);

  engine::Ref<engine::SceneObject> OptionsButton;
  engine::Ref<engine::SceneObject> Dashboard;
  engine::Ref<engine::SceneObject> ControllerBut;
};
