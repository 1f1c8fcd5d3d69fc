#pragma once
// The living city of the open world, level data: content/levels/open_world_traffic.json (lanes,
// junctions and street lamps, written by scripts/make_lanes.py from the city's roads) and
// open_world_living.json (speed zones, the trailer, the traffic, the lighting rigs, night mode),
// built by the entry types below:
//
//   LaneNetwork         VKT_LaneNetwork: lanes, junctions, speed-limit zones
//   StreetLamp          a post with an arm and a head every 40 m along the roads; the heads share
//                       one material that the lighting rigs switch between dark and glowing
//   Trailer             a two-axle trailer (tag "Trailer") parked by the road near the spawn, and
//   TrailerHitch        its hitch trigger at the tow eye (Titi_AttachCarTrailer)
//   Traffic             under the level's AICars root: cars of the factory, each with an AI driver
//                       and ActivateAICars or SelfActivate, their controllers off until they start
//   NightMode           the day and night rigs (templates "LightDay" and "LightNight") and skies
//   RepairCar           the repair control's component
//   SetNight, SetDay, RepairTheCar   the HUD's controls, beside the pause control

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/template.h"

namespace engine {
class Engine;
class Mesh;
class SceneObject;
namespace level {
class Registry;
}
}  // namespace engine

namespace living_world {

// The parts (tests build them alone): the trailer at "at" [x, z] facing "yaw_deg", and the
// traffic of "count" cars of the "vehicles" numbers on the scene's lanes ("seed", none within
// "clear_radius_m" of the [x, z] points of "clear_of"), under `into` (else the AICars root).
void build_trailer(const nlohmann::json& entry);
engine::SceneObject& build_traffic(const nlohmann::json& entry, engine::SceneObject* into = nullptr);
// The controls "SetNight", "SetDay" and "RepairTheCar" beside the HUD's pause control, bound to the
// scene's NightMode and RepairCar.
void add_hud_controls(engine::SceneObject& hud);

// The level entry types of the living city (docs/levels.md):
//   lane          points ([x, z], at least two, in driving order), speed_kmh (50), next (ids of the
//                 lanes that may follow), junction (the id of the junction it ends at)
//   junction      at [x, z], radius (9 m)
//   speed_zone    at [x, z], radius (m), limit_kmh
//   street_lamp   at [x, z], yaw (the arm's direction), height (7.5 m), arm (2 m)
//   trailer       at [x, z], yaw: the trailer with its hitch trigger in front of its tow eye
//   traffic       count (20), first_vehicle..last_vehicle (1..15), seed (7), clear_of (ids of
//                 entries no car starts within clear_radius (40 m) of), recycle_beyond (320 m:
//                 cars further from the player and unseen are moved near it by the
//                 VKT_TrafficRecycler on this object; 0: never); its object is the root the cars
//                 go under (under the "AICars" root, which switches them off and on)
//   lighting_rig  template ("LightDay" / "LightNight"), horizon, zenith, stars (0..1),
//                 sun_rotation, sun_colour, sun_intensity, sun_shadows, fog_colour, clear_colour,
//                 ambient_colour, fog_start, fog_end; street_lamps (true: the lamps' beams and
//                 glowing heads: lamp_colour, lamp_intensity, lamp_range, lamp_angle, lamp_glow);
//                 windows (true: lit windows on the buildings of the level file windows_on:
//                 window_colour, window_share)
//   night_mode    day, night (ids of lighting rigs): NightMode and RepairCar on its object
void register_level_types(engine::level::Registry& r);

// The night's lit windows on the "building" entries of the level files named (content paths):
// `lit_share` of the panes of the facade look's grid, each in a tint of its own (vertex colours).
std::shared_ptr<engine::Mesh> lit_window_mesh(const std::vector<std::string>& files, float lit_share);

// A traffic car of vehicle `number`: the factory's car with its controller off and driven by an AI
// driver (turns chosen by `seed`), switched on by ActivateAICars or, with `self`, SelfActivate.
engine::Template traffic_car(int number, unsigned seed, bool self);

}  // namespace living_world
