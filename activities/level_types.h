#pragma once
// The activities' level entry types (content/levels/open_world_activities.json). Each builds its
// objects under the names the activities and the scenarios look up; the HUD parts the activities
// share (clocks, pop-ups, flashes, the speed-limit signs, the minimap) are built once per level, on
// the canvas tagged "CanvasVKT" (made when the scene has none). Positions are [x, z] on the
// ground unless said otherwise; yaws in degrees (0 faces +z, 90 faces +x).
//
//   race              number (1..5; names RaceNIcon, RaceNStart, Cam1RaceN.., RaceNTriggers,
//                     RaceNCheckK, FinishRaceN, the panels), title, description, position (the
//                     icon), start, start_yaw, cameras (3 x {position [x, y, z], look_at}), links
//                     (1..109 x {position, yaw}), finish, finish_yaw, resets ("11", "110" or
//                     "both"), width (of the gates, 30), start_line ([x, z] of the chequered line;
//                     3.5 m ahead of the start), start_line_width (12)
//   speed_trigger     the entry's name and tag (Speed80, Speed120, Speed140 or Speed200),
//                     position, yaw, width (16): a gantry the car reads
//   speed_camera      name, position, yaw, width (18), speed80 / speed120 / speed140 / speed200
//                     (the bands it pays by; at least one true)
//   speed_limit_zone  name, tag (SpeedLimit50, SpeedLimit70, SpeedLimit80, NoSpeedLimit),
//                     position, yaw, width (16): a zone and its roadside sign
//   coin              number (1..30: named and tagged "coinN"), position [x, y, z]
//   jump              number (names RampN and its trigger JumpN), position, yaw
//   scenery_spot      spot (Budapest or Wien: names BudapestScenery, ViewSceneryBudapest ...),
//                     caption, offer, viewpoint, viewpoint_yaw, cameras, camera (the id of the
//                     follow camera's entry)
//   info_point        name, position, yaw, panels (5 x {title, text})
//   drift_icon        name, tag, position: the car's drift quest offer
//   drift_marker      name, position, limit_s (120): the standalone quest marker
//   circuit           limit_s (60), offer, start, start_yaw, start_line, start_line_width (14),
//                     cameras, camera, gates (at least 2 x
//                     {position, yaw, opens: takes the next barrier away}), barriers ({position,
//                     yaw, width}; as many as gates that open one)
//   ai_cars           name, tag, position [x, y, z]: the traffic's root
// Races, coins, jumps, scenery spots and the circuit name their objects themselves: a "name" or
// "tag" on them is refused.

namespace engine::level {
class Registry;
}

void register_activity_level_types(engine::level::Registry& r);
