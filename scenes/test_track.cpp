#include "scenes/test_track.h"

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "scenes/scene_kit.h"
#include "vkt/car_camera.h"
#include "vkt/dashboard.h"
#include "vkt/scene_manager.h"

namespace {
using engine::Vec3;

// The ground is 400 m wide and 4 km long; the road runs along +Z through the spawn point, which
// sits 1.5 km from the near end so that a car has room to reach its top speed and stop.
constexpr float kGroundWidth = 400.0f, kGroundLength = 4000.0f;
constexpr float kRoadWidth = 12.0f;
const Vec3 kSpawn{0.0f, 0.05f, -1500.0f};
// The crash wall stands on the grass 100 m left of the road and 230 m behind the spawn, out of
// sight of the spawn's camera and of anything that drives along the road: 20 m wide, 3 m high,
// 1 m thick, its near face 70 m ahead of the crash run-up's start (x -100, z -1800, facing +Z).
const Vec3 kCrashWallCentre{-100.0f, 1.5f, -1729.5f};
const Vec3 kCrashWallSize{20.0f, 3.0f, 1.0f};

std::shared_ptr<engine::Mesh> quad(float w, float l, float y) {
  auto m = std::make_shared<engine::Mesh>();
  m->vertices = {{-w / 2, y, -l / 2}, {-w / 2, y, l / 2}, {w / 2, y, l / 2}, {w / 2, y, -l / 2}};
  m->normals.assign(4, Vec3{0, 1, 0});
  m->indices = {0, 1, 2, 0, 2, 3};
  m->recalculate_bounds();
  return m;
}

engine::SceneObject& flat(engine::Engine& e, const std::string& name, float w, float l, float y, engine::Vec4 colour) {
  engine::SceneObject& o = e.create_object(name);
  o.add_component<engine::MeshHolder>(quad(w, l, y));
  o.add_component<engine::Renderer>().set_material(engine::Material::make(name, colour));
  return o;
}
}  // namespace

void build_test_track(engine::Engine& e) {
  engine::Engine::BuildScope scope(e);

  engine::SceneObject& ground = flat(e, "Ground", kGroundWidth, kGroundLength, 0.0f, {0.32f, 0.45f, 0.28f, 1});
  // A thick slab whose top is the ground plane, so that nothing falls through at speed.
  ground.add_component<engine::BoxCollider>(Vec3{kGroundWidth, 2.0f, kGroundLength}).set_center({0, -1.0f, 0});
  flat(e, "Road", kRoadWidth, kGroundLength, 0.01f, {0.18f, 0.18f, 0.20f, 1});
  for (float x : {-kRoadWidth / 2 + 0.3f, kRoadWidth / 2 - 0.3f})
    flat(e, "Road Edge", 0.2f, kGroundLength, 0.02f, {0.9f, 0.9f, 0.85f, 1}).node().set_position({x, 0, 0});

  // A solid block, scaled to size like the open world's buildings.
  scene_kit::box("Crash Wall", nullptr, kCrashWallCentre, kCrashWallSize,
                 engine::Material::make("Crash Wall", {0.60f, 0.60f, 0.57f, 1}))
      .add_component<engine::BoxCollider>(Vec3{1, 1, 1});

  engine::SceneObject& spawn = e.create_object("SpawnPoint");
  spawn.node().set_position(kSpawn);

  engine::SceneObject& sun = e.create_object("Sun");
  sun.add_component<engine::Light>().shadows = true;
  sun.node().set_euler_angles({50, 30, 0});

  e.create_object("VKT Scene Manager").add_component<VKT_SceneManager>();

  engine::SceneObject& cam = e.create_object("Main Camera");
  cam.add_component<engine::Camera>();
  cam.add_component<VKT_CarCamera>();
  cam.node().set_position(kSpawn + Vec3{0, 3, -8});

  engine::SceneObject& car = e.spawn(vehicle_template(1), spawn.node().position(), spawn.node().rotation());
  car.set_tag("Player");
  car.get_component<VKT_CarControllerV3>()->playercontrolled = true;

  // The HUD: the dashboard reads the car's speed, gear, rpm and fuel itself.
  engine::SceneObject& hud = e.create_object("HUD");
  hud.add_component<engine::Canvas>();
  e.create_object("Dashboard", &hud).add_component<VKT_Dashboard>().car = car.get_component<VKT_CarControllerV3>();
}

void register_test_track() {
  engine::SceneRegistry::instance().add(kTestTrackScene, "test-track", &build_test_track);
}
