#pragma once
// The open world's city and activities as level data (content/levels/*.json, written by
// scripts/gen_city.py). A level file holds `materials` (name -> RGBA), `entries` (each with a
// `type` that names its builder) and optionally `include` (other level files, built first).
//
// Entry types and their fields (metres, degrees; yaw 0 faces +z, 90 faces +x; a 2-element `pos` is
// x, z on the ground):
//   box              name, group, pos [x,y,z] (centre), size, material, yaw, pitch, solid
//   race             number 1..5, title, description, icon [x,z], start [x,z,yaw], cams 3 x
//                    [x,y,z, target x,y,z], links [[x,z,yaw]...], finish [x,z,yaw], resets
//                    ["11"|"110"...], width: the icon, its offer, finished and failed panels, the
//                    start point, the cameras and the course (RaceNCheck1.. and FinishRaceN under
//                    RaceNTriggers, with the reset components listing the links and the finish)
//   speed_trigger    name ("Speed80A"), tag ("Speed80"), pos, yaw, width: a gantry the car reads
//   speed_camera     name ("SpeedCameraA"), pos, yaw, width, flags ["speed80", ...]
//   speed_limit_zone name ("SpeedLimit50A"), tag, pos, yaw, width: a zone and its roadside sign
//   coin             number 1..30, pos [x,y,z]: "coinN"
//   scenery_spot     spot "Budapest"|"Wien", caption, offer [x,z], viewpoint [x,z,yaw], cams
//   jump             number, pos, yaw: a ramp and "JumpN" over its lip
//   info_point       name, pos, panels 5 x [title, text]
//   drift_icon       name, pos: the car's drift quest offer
//   drift_marker     name, pos, limit_s: the standalone quest marker
//   circuit          limit_s, offer, start, cams, gates [[x,z,yaw,opens barrier]...], barriers
//   ai_cars          name, pos: the traffic's root, tagged "AICars"
//
// A malformed file or entry stops the game with a message naming the file and the entry.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/material.h"

namespace engine {
class SceneObject;
}

struct ActivityLevel {
  engine::SceneObject* hud = nullptr;      // the HUD canvas, tagged "CanvasVKT"
  engine::SceneObject* camera = nullptr;   // the follow camera's object ("CameraVKT" of the activities)
  std::map<std::string, std::shared_ptr<engine::Material>> materials;
  std::map<std::string, engine::SceneObject*> groups;
  int triggers = 0;  // trigger volumes built
  std::string file;  // the file being read (for messages)
};

using ActivityBuilder = std::function<void(const nlohmann::json& entry, ActivityLevel& level)>;

// The builders by entry type; a later registration of a type replaces the earlier.
std::map<std::string, ActivityBuilder>& activity_builders();

// Builds the HUD parts every activity shares (clocks, pop-ups, flashes, signs), then the file and
// its includes. Stops with a content error on a malformed file.
void build_activity_level(const std::string& file, ActivityLevel& level);
