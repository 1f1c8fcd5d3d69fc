/*
 * Looks up three tagged objects once at start, then switches them and the HUD components on its
 * own object on or off together.
 */
#include "world/hide_canvas.h"

#include "engine/core/engine.h"
#include "vkt/dashboard.h"
#include "vkt/mobile_controls.h"

void HideCanvas::on_start() {
  OptionsButton = engine::find_with_tag("OptionsButton");
  Dashboard = engine::find_with_tag("Dashboard");
  ControllerBut = engine::find_with_tag("ControllerBut");
}

void HideCanvas::SetShown(bool shown) {
  for (auto* o : {OptionsButton.get(), Dashboard.get(), ControllerBut.get()})
    if (o) o->set_active(shown);
  // The canvas's own HUD components, looked up at each call.
  engine::SceneObject& canvas = object();
  // Only the components are switched; the canvas object itself is not deactivated here.
  for (auto* controls : canvas.get_components<VKT_MobileControls>()) controls->set_enabled(shown);
  for (auto* display : canvas.get_components<VKT_Dashboard>()) display->set_enabled(shown);
}
