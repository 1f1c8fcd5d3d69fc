/*
 * Fills the scene registry with the game's scenes, after setting up the level types, missions and
 * key captions. Scenes 0 to 2 are added here, and the sandbox scenes through their own register
 * functions.
 */
#include "scenes/scene_list.h"

#include "activities/car_missions.h"
#include "activities/key_text.h"
#include "engine/core/scenes.h"
#include "scenes/car_lineup.h"
#include "scenes/level_sandbox.h"
#include "scenes/level_types.h"
#include "scenes/main_menu.h"
#include "scenes/online_world.h"
#include "scenes/open_world.h"
#include "world/key_bindings.h"
#if __has_include("scenes/test_track.h")
#include "scenes/test_track.h"
// Set only when the header is present, so a source tree without the test track still builds; the
// call below depends on the same macro.
#define DT_HAVE_TEST_TRACK 1
#endif

void register_game_scenes() {
  // The level entry types first: scene builders read their levels with them.
  register_game_level_types();
  activities::install_car_missions();
  activities::set_key_names(&action_key_caption);
  auto& reg = engine::SceneRegistry::instance();
  reg.add(0, "main-menu", &build_main_menu);
  reg.add(1, "open-world", &build_open_world);
  reg.add(2, "online-world", &build_online_world);
  register_car_lineup();
  register_online_scenes();
#ifdef DT_HAVE_TEST_TRACK
  register_test_track();
#endif
  register_level_sandbox();
}
