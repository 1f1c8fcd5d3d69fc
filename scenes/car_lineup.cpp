/*
 * Builds a parked display of the vehicle templates and registers it as a scene. The builder lays a
 * ground, adds a sun, spawns one car per vehicle on a grid five wide, and sets a camera in front.
 * The vehicle list sets the number of cars, so more entries simply add rows behind.
 */
#include "scenes/car_lineup.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "vkt/scene_kit.h"
#include "vehicle/car_controller.h"

void build_car_lineup(engine::Engine& e) {
  engine::Engine::BuildScope scope(e);
  using engine::Vec3;
  scene_kit::box("Ground", nullptr, {0, -1, 0}, {200, 2, 200}, engine::Material::make("Ground", {0.4f, 0.42f, 0.4f, 1}))
      .add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  engine::SceneObject& sun = e.create_object("Sun");
  sun.add_component<engine::Light>().shadows = true;
  sun.node().set_euler_angles({45, 150, 0});
  const int count = vehicle_count();
  for (int n = 1; n <= count; ++n) {
    // n counts from 1, so 1 is subtracted: car 7 gets row 1, column 1, at x = -6, z = 9.
    const int row = (n - 1) / 5, col = (n - 1) % 5;
    // Facing the camera, turned a little to show a side.
    engine::SceneObject& car =
        e.spawn(vehicle_template(n), {-12.0f + 6.0f * static_cast<float>(col), 0.05f, 9.0f * static_cast<float>(row)},
                engine::euler({0, 200, 0}));
    car.get_component<VKT_CarControllerV3>()->playercontrolled = false;
  }
  engine::SceneObject& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>().field_of_view = 62.0f;
  cam.node().set_position({0, 8.5f, -13});
  cam.node().look_at({0, 0, 7});
}

void register_car_lineup() { engine::SceneRegistry::instance().add(kCarLineupScene, "car-lineup", &build_car_lineup); }
