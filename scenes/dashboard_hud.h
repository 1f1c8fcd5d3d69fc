#pragma once
// The driving dashboard of the world scenes (speed, gear, revs, fuel), one build for the open world
// and the online world: the widgets under "Dashboard" (tagged so, bottom centre of `hud`) and the
// vehicle package's dashboard display on `hud` itself, which reads the car tagged "Player" from
// the first frame that car exists (a remote player's car is never read).

class VKT_Dashboard;
namespace engine {
class SceneObject;
}

VKT_Dashboard& build_dashboard(engine::SceneObject& hud);
