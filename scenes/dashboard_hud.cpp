#include "scenes/dashboard_hud.h"

#include "engine/core/behaviour.h"
#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"
#include "vkt/dashboard.h"

namespace {

// Gives the dashboard display the player's car to read, once the car exists.
class DashboardFollowsPlayer : public engine::Behaviour {
 public:
  void on_frame() override {
    // The dashboard beside it, looked up once (and again only if it went).
    if (!dash_) dash_ = get_component<VKT_Dashboard>();
    VKT_Dashboard* dash = dash_.get();
    if (!dash || dash->car) return;
    if (engine::SceneObject* p = engine::find_with_tag("Player"))
      if (auto* c = p->get_component<VKT_CarControllerV3>()) dash->car = c;
  }

 private:
  engine::Ref<VKT_Dashboard> dash_;
};

}  // namespace

VKT_Dashboard& build_dashboard(engine::SceneObject& hud) {
  auto& dash_obj = engine::create_object("Dashboard", &hud);
  dash_obj.set_tag("Dashboard");
  dash_obj.add_component<engine::RectPlacement>().place({0.5f, 1}, {0, -30}, {420, 250});
  auto& dash = hud.add_component<VKT_Dashboard>();
  dash.widgetRoot = &dash_obj;
  hud.add_component<DashboardFollowsPlayer>();
  return dash;
}
