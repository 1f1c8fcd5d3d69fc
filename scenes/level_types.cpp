/*
 * Adds the economy's and the living world's entry types to the engine's registry, inside a
 * static's initialiser so that repeat calls do nothing.
 */
#include "scenes/level_types.h"

#include "economy/level_types.h"
#include "engine/level/standard/standard.h"
#include "scenes/living_world.h"

void register_game_level_types() {
  static const bool once = [] {
    auto& r = engine::level::standard_registry();
    register_economy_level_types(r);
    living_world::register_level_types(r);
    return true;
  }();
  (void)once;
}
