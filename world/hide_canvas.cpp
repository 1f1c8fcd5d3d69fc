#include "world/hide_canvas.h"

#include "engine/core/engine.h"

void HideCanvas::on_start() {
  OptionsButton = engine::find_with_tag("OptionsButton");
  Dashboard = engine::find_with_tag("Dashboard");
  ControllerBut = engine::find_with_tag("ControllerBut");
}

void HideCanvas::SetShown(bool shown) {
  for (auto* o : {OptionsButton.get(), Dashboard.get(), ControllerBut.get()})
    if (o) o->set_active(shown);
  for (const auto& c : hud_parts)
    if (engine::Component* part = c.get()) part->set_enabled(shown);
}
