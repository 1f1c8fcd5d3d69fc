/*
 * Builds a scene from one level file, whose name is kept in a static string that set_sandbox_level
 * changes and the scene builder reads. The name therefore has to be set before the scene is built;
 * until then it is test_track.json.
 */
#include "scenes/level_sandbox.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/level/level.h"
#include "scenes/level_types.h"
#include "engine/render/camera.h"

namespace {
std::string& level_file() {
  static std::string file = "test_track.json";
  return file;
}

void build_level_sandbox(engine::Engine& e) {
  engine::level::Level level = engine::level::Level::read(level_file());
  if (!level.ok()) return level.refuse(e);
  level.build(e);
  if (!e.find_component<engine::Camera>()) {
    auto& cam = e.create_object("Main Camera");
    cam.add_component<engine::Camera>();
    cam.node().set_position({0, 30, -60});
    cam.node().look_at({0, 0, 0});
  }
}
}  // namespace

void set_sandbox_level(const std::string& file) {
  // A name means content/levels/NAME.json.
  const bool named = file.size() < 5 || file.compare(file.size() - 5, 5, ".json") != 0;
  level_file() = named ? file + ".json" : file;
}
const std::string& sandbox_level() { return level_file(); }

void register_level_sandbox() {
  register_game_level_types();
  engine::SceneRegistry::instance().add(kLevelSandboxScene, "level", &build_level_sandbox);
}
