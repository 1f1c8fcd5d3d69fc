#include "scenes/scene_list.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"

namespace {
// A scene with a camera, a sun and an interface canvas carrying its title.
void build_placeholder(engine::Engine& e, const char* title) {
  auto& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>();
  cam.node().set_position({0, 3, -8});
  auto& sun = e.create_object("Sun");
  sun.add_component<engine::Light>();
  sun.node().set_euler_angles({50, 30, 0});
  auto& canvas = e.create_object("Canvas");
  canvas.add_component<engine::Canvas>();
  auto& t = e.create_object("Title", &canvas);
  t.add_component<engine::RectPlacement>().place({0.5f, 0.1f}, {0, 0}, {800, 80});
  t.add_component<engine::TextLabel>().text = title;
}
}  // namespace

void register_game_scenes() {
  auto& reg = engine::SceneRegistry::instance();
  reg.add(0, "main-menu", [](engine::Engine& e) { build_placeholder(e, "Drivetown"); });
  reg.add(1, "open-world", [](engine::Engine& e) { build_placeholder(e, "Open world"); });
  reg.add(2, "online-world", [](engine::Engine& e) { build_placeholder(e, "Online world"); });
}
