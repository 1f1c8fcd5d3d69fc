#pragma once
// The engine's own level entry types (docs/levels.md lists their fields and units):
//   object   a plain placed object (a parent for others)
//   marker   a named point with a heading: spawn points, places game code looks up
//   camera   a camera
//   sun      the directional light
//   light    a point or spot lamp
//   sky      the scene's sky colours, ambient light and fog
//   box, disc, lot, building, road   static geometry, merged per chunk unless "merge" is false
//   trigger  a trigger volume (box or sphere)
//   text     a 3D text in the world

#include "engine/level/level.h"

namespace engine::level {

// Adds the types above to `r` (Registry::global() gets them once, from the game's start-up).
void register_standard_types(Registry& r);
// The global registry with the standard types, added on the first call.
Registry& standard_registry();

}  // namespace engine::level
