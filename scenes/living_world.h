#pragma once
// The living city of the open world, built from content/levels/open_world_living.json and the lane
// file it names (scripts/make_lanes.py writes that one from the road centre lines):
//
//   LaneNetwork         VKT_LaneNetwork: lanes, junctions, speed-limit zones
//   StreetLamps         a post with an arm and a head every 40 m along the roads; the heads share
//                       one material that the lighting rigs switch between dark and glowing
//   Trailer             a two-axle trailer (tag "Trailer") parked by the road near the spawn, and
//   TrailerHitch        its hitch trigger at the tow eye (Titi_AttachCarTrailer)
//   AICars              the traffic root (tag "AICars"): cars of the factory, each with an AI driver
//                       and ActivateAICars or SelfActivate, their controllers off until they start
//   NightMode           the day and night rigs (templates "LightDay" and "LightNight") and skies
//   RepairCar           the repair control's component
//   SetNight, SetDay, RepairTheCar   the HUD's controls, beside the pause control

#include <nlohmann/json_fwd.hpp>

#include "engine/core/template.h"

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace living_world {

// Everything above; `hud` is the canvas the three controls go on. A malformed file stops the
// game with a message naming the file and the entry.
void build(engine::Engine& e, engine::SceneObject& hud);

// The parts, each from its entry of the file (tests build them alone).
void build_lanes(const nlohmann::json& lanes_doc, const nlohmann::json& zones);
void build_street_lamps(const nlohmann::json& lamps, const nlohmann::json& style);
void build_trailer(const nlohmann::json& entry);
engine::SceneObject& build_traffic(const nlohmann::json& entry);
void build_night_mode(const nlohmann::json& rigs, engine::SceneObject* hud);

// A traffic car of vehicle `number`: the factory's car with its controller off and driven by an AI
// driver (turns chosen by `seed`), switched on by ActivateAICars or, with `self`, SelfActivate.
engine::Template traffic_car(int number, unsigned seed, bool self);

}  // namespace living_world
