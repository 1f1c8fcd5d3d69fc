#pragma once
// HideCanvas: hides and shows the driving HUD for cut-scenes (race fly-bys, scenery spots, the
// circuit race). It sits on the HUD canvas, the object tagged "CanvasVKT".
//   start          find the objects tagged "OptionsButton", "Dashboard" and "ControllerBut"
//   HideTheCanvas  deactivate them and disable the HUD's package components (the on-screen
//                  driving controls, the dashboard display and its gauges), listed in hud_parts
//   ShowCanvas     activate them and enable the same components again
// Both are idempotent. An object not found at start is skipped.

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class HideCanvas : public engine::Behaviour {
 public:
  // The vehicle package's HUD components on this canvas that hiding switches off; set by the scene.
  std::vector<engine::Ref<engine::Component>> hud_parts;

  void HideTheCanvas() { SetShown(false); }
  void ShowCanvas() { SetShown(true); }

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
