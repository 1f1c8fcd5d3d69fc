#pragma once
// The networked car template (vehicle 1 as the online world spawns it over the network) and the
// online sandbox (TandroManager: two players, the networked car only), `--scene online-pair`.
#include "engine/core/template.h"

inline constexpr int kOnlinePairScene = 110;
// Registered with the room service on first use: the name is vehicle 1's (content/vehicles.json).
const engine::Template& networked_car();
void register_online_scenes();
