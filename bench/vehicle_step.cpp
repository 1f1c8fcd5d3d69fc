// vehicle_step: what one car costs per physics step, our PhysicsWheel rig against Bullet's own
// btRaycastVehicle, on the same 20,000-triangle static mesh ground, in the same run.
//
// Each section builds N cars (1, 10, 50, 200, 1000) on a grid 25 m apart, lets them settle, then
// drives them in circles (rear-wheel drive, 15° of steer, held near 36 km/h) and times the physics
// steps. The ground is always 100 x 100 cells (20,000 triangles) of 5 m; for more cars than a
// 15-wide grid holds on it the cells grow so that every circle stays on the ground.
// Printed: microseconds per car per step for each section and N; the last line is
//   ratio vehicle_step: ours / Bullet's at N = 50   (goal: at most 0.80)
// The game car section adds the game's own car (vehicle 1 of the car factory: controller, four
// physics wheels and their VKT_WheelColliders) on the same ground, same step and same N, before
// that line:
//   ratio car_step:      game car, aids, sound and damage off / Bullet's at N = 50   (goal: at most 1.0)
//   ratio full_car_step: the complete game car / Bullet's at N = 50                  (goal: at most 1.0)
//   ratio car_step_200:  the complete game car / Bullet's at N = 200                 (goal: at most 1.0)
//   ratio car_step_1000: the complete game car / Bullet's at N = 1000                (no goal yet)
// and beside the times, the heap each complete car holds once it drives (bytes in use after the
// warm-up, less those before the first car, over N).
//
// The reference vehicle is tuned to match the rig (tests/support/rig_car.h): 1400 kg, the same
// chassis box and centre of mass, wheel positions, radius, spring, damper and rest length (Bullet
// takes stiffness and damping per kilogram of chassis).

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <btBulletDynamicsCommon.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "engine/physics/rigid_body.h"
#include "scenes/car_factory.h"
#include "tests/support/rig_car.h"
#include "engine/render/particles.h"
#include "vehicle/car_controller.h"
#include "vkt/chassis.h"
#include "vkt/exhaust.h"
#include "vkt/lights.h"
#include "vkt/skidmarks.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::RigCar;

constexpr float kStep = 0.02f;
constexpr int kCells = 100;         // 100 x 100 cells, two triangles each: 20,000
constexpr float kSpacing = 25.0f;   // between the circles' centres
constexpr float kMargin = 50.0f;    // ground beyond the outermost circles' centres
constexpr float kCruise = 10.0f;    // m/s held while circling
constexpr float kSteerDeg = 15.0f;
constexpr int kWarmupSteps = 100;

struct Grid {
  std::vector<engine::Vec3> vertices;
  std::vector<std::uint32_t> indices;
};

// Cars per row of the layout: 15 up to 225 cars, a square beyond.
int columns_for(int n) { return std::max(15, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))))); }
// Cell size of a ground that holds n cars: 5 m while that is enough.
float cell_for(int n) { return std::max(5.0f, 2.0f * ((columns_for(n) - 1) * kSpacing / 2 + kMargin) / kCells); }

// A gently rolling 500 m square so that the rays meet real triangles, not one plane.
float ground_height(float x, float z) { return 0.05f * std::sin(x * 0.3f) * std::cos(z * 0.2f); }

Grid make_grid(float cell) {
  Grid g;
  const float half = kCells * cell * 0.5f;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = -half + i * cell, z = -half + j * cell;
      g.vertices.emplace_back(x, ground_height(x, z), z);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const std::uint32_t a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
      g.indices.insert(g.indices.end(), {a, c, b, b, c, d});
    }
  return g;
}

// Car k of n: rows of columns_for(n) from the corner at (-a, -a), a = (columns - 1) * 25 m / 2.
engine::Vec3 slot(int k, int n) {
  const int cols = columns_for(n);
  const float corner = -(cols - 1) * kSpacing / 2;
  const float x = corner + (k % cols) * kSpacing;
  const float z = corner + (k / cols) * kSpacing;
  return engine::Vec3(x, ground_height(x, z), z);
}

// The heap in use, bytes.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// The ground for each count, made once.
const Grid& grid_for(int n) {
  static std::map<float, Grid> made;
  const float cell = cell_for(n);
  auto it = made.find(cell);
  if (it == made.end()) it = made.emplace(cell, make_grid(cell)).first;
  return it->second;
}

int steps_for(int n) { return std::clamp(40000 / n, 250, 4000); }

// --- ours -------------------------------------------------------------------------------------

double run_ours(int n) {
  const Grid& grid = grid_for(n);
  engine::Engine e;
  engine::SceneObject& ground = e.create_object("Ground");
  ground.add_component<engine::MeshCollider>().set_triangles(grid.vertices, grid.indices);
  std::vector<RigCar> cars;
  for (int k = 0; k < n; ++k) cars.push_back(test_support::make_rig_car(e, slot(k, n), 0.0f));
  auto control = [&] {
    for (const RigCar& c : cars) c.drive(c.forward_kmh() / 3.6f < kCruise ? 250.0f : 0.0f, 0.0f, kSteerDeg);
  };
  for (int s = 0; s < kWarmupSteps; ++s) {
    control();
    e.frame(kStep);
  }
  const int steps = steps_for(n);
  const auto t0 = Clock::now();
  for (int s = 0; s < steps; ++s) {
    control();
    e.frame(kStep);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  float speed = 0;
  for (const RigCar& c : cars) speed += c.speed_kmh();
  std::printf("  run ours    N=%3d  %7.2f us/car-step  (mean speed %.1f km/h)\n", n, us / steps / n,
              speed / n);
  return us / steps / n;
}

// --- Bullet's raycast vehicle ------------------------------------------------------------------

struct BulletScene {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<int> indices;
  std::vector<btScalar> vertices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> ground_shape;
  std::unique_ptr<btRigidBody> ground;
  btBoxShape chassis_box{btVector3(0.9f, 0.3f, 2.1f)};
  btCompoundShape chassis{false, 1};
  btDefaultVehicleRaycaster raycaster{&world};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

  explicit BulletScene(const Grid& g) {
    world.setGravity(btVector3(0, -9.81f, 0));
    for (const auto& v : g.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
    for (auto i : g.indices) indices.push_back(int(i));
    mesh = std::make_unique<btTriangleIndexVertexArray>(int(indices.size() / 3), indices.data(),
                                                        3 * int(sizeof(int)), int(g.vertices.size()),
                                                        vertices.data(), 3 * int(sizeof(btScalar)));
    ground_shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true, true);
    // Bullet's vehicle raycaster only stands on rigid bodies: the ground is a static one.
    ground = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0, nullptr, ground_shape.get()));
    world.addRigidBody(ground.get());
    // The rig's box is centred 0.1 above the origin, its centre of mass 0.1 below: +0.2 from it.
    chassis.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.2f, 0)), &chassis_box);
  }

  void add_car(const engine::Vec3& ground_point) {
    btVector3 inertia;
    chassis.calculateLocalInertia(RigCar::kMass, inertia);
    const btVector3 com(ground_point.x, ground_point.y + RigCar::kRideHeight - 0.1f, ground_point.z);
    btRigidBody::btRigidBodyConstructionInfo info(RigCar::kMass, nullptr, &chassis, inertia);
    info.m_startWorldTransform.setOrigin(com);
    auto body = std::make_unique<btRigidBody>(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(body.get());

    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = RigCar::kSpring / RigCar::kMass;
    tuning.m_suspensionCompression = RigCar::kDamper / RigCar::kMass;
    tuning.m_suspensionDamping = RigCar::kDamper / RigCar::kMass;
    tuning.m_maxSuspensionTravelCm = RigCar::kTravel * 100.0f;
    tuning.m_frictionSlip = 1.5f;
    tuning.m_maxSuspensionForce = 60000.0f;
    auto v = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
    v->setCoordinateSystem(0, 1, 2);
    // The rig's spring is at rest at its target extension, 0.15 m below the mount.
    const float rest = RigCar::kTravel * (1.0f - RigCar::kTarget);
    for (int i = 0; i < 4; ++i) {
      const float x = (i % 2 == 0) ? -RigCar::kHalfTrack : RigCar::kHalfTrack;
      const float z = i < 2 ? RigCar::kHalfBase : -RigCar::kHalfBase;
      // Mount 0.1 below the origin = level with the centre of mass.
      v->addWheel(btVector3(x, RigCar::kMountY + 0.1f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                  rest, RigCar::kRadius, tuning, i < 2);
    }
    world.addAction(v.get());
    bodies.push_back(std::move(body));
    vehicles.push_back(std::move(v));
  }

  ~BulletScene() {
    for (auto& v : vehicles) world.removeAction(v.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeRigidBody(ground.get());
  }
};

// One timed Bullet step, kept out of line for a profiler as measured_frame is for the game's car
// (valgrind --tool=callgrind --cache-sim=yes --toggle-collect='*measured_bullet_step*').
[[gnu::noinline]] void measured_bullet_step(btDiscreteDynamicsWorld& world) { world.stepSimulation(kStep, 0, kStep); }

double run_bullet(int n) {
  const Grid& grid = grid_for(n);
  BulletScene scene(grid);
  for (int k = 0; k < n; ++k) scene.add_car(slot(k, n));
  auto control = [&] {
    for (auto& v : scene.vehicles) {
      const float kmh = v->getCurrentSpeedKmHour();
      const float force = kmh / 3.6f < kCruise ? 1470.0f : 0.0f;  // 2 x 250 N·m / 0.34 m
      v->applyEngineForce(force * 0.5f, 2);
      v->applyEngineForce(force * 0.5f, 3);
      v->setSteeringValue(kSteerDeg * engine::kDeg2Rad, 0);
      v->setSteeringValue(kSteerDeg * engine::kDeg2Rad, 1);
    }
  };
  for (int s = 0; s < kWarmupSteps; ++s) {
    control();
    scene.world.stepSimulation(kStep, 0, kStep);
  }
  const int steps = steps_for(n);
  const auto t0 = Clock::now();
  for (int s = 0; s < steps; ++s) {
    control();
    measured_bullet_step(scene.world);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  float speed = 0;
  for (auto& v : scene.vehicles) speed += std::fabs(v->getCurrentSpeedKmHour());
  std::printf("  run bullet  N=%3d  %7.2f us/car-step  (mean speed %.1f km/h)\n", n, us / steps / n,
              speed / n);
  return us / steps / n;
}

// --- the game's car ----------------------------------------------------------------------------
//
// Vehicle 1 from the car factory, spawned on the same slots, driven by an external driver (as an
// AI car is): throttle held at kCarThrottle, steer held at kCarSteer, the automatic gearbox
// choosing the gears. Two kits:
//   lean      the controller's arithmetic and the wheels: useDamage off (no mesh copies, no spark
//             pool, no repair step), audioType Off, the steering and traction helpers, ABS, TCS,
//             ESP and counter-steering off, and the package's effects on the car (lamps, exhaust
//             smoke and flames, skid marks, chassis lean) disabled. What the controller cannot
//             switch off stays: the anti-roll bars and the drift measurement run every step, and
//             the idle, reverse, wind and brake sources are always made.
//   complete  the car as the factory makes it: the Simulator preset's aids, one-source engine
//             sound with its off-throttle layer, damage ready (own meshes, five idle sparks),
//             lamps, exhaust, skid marks and chassis lean.
// What is timed is Engine::frame at one physics step per frame, the way the rig is timed: every
// component's on_physics_step, the Bullet step and the wheels' ray casts, then the rest of the
// frame (on_frame, the mixer's per-frame snapshot of the sources). Two probe systems split each
// frame into those three parts, printed beside the total.

constexpr float kCarThrottle = 0.35f;
constexpr float kCarSteer = 0.45f;  // of the car's steer limit

enum class CarKit { Lean, Complete };

// Records when the systems' physics step reaches it; one sits before the physics world, one after.
struct StepMark final : engine::System {
  Clock::time_point at{};
  void physics_step(float) override { at = Clock::now(); }
};

// One timed frame, kept out of line so that a profiler can count the timed frames alone
// (valgrind --tool=callgrind --cache-sim=yes --toggle-collect='*measured_frame*').
[[gnu::noinline]] void measured_frame(engine::Engine& e) { e.frame(kStep); }

template <class T> void disable_all(engine::SceneObject& car) {
  for (T* c : car.get_components_in_children<T>(true)) c->set_enabled(false);
}

struct CarRun {
  double total = 0, components = 0, world = 0, rest = 0;  // us per car per step
  double heap = 0;                                        // bytes per car
};

CarRun run_game_car(int n, CarKit kit, int timed_steps = 0) {
  const Grid& grid = grid_for(n);
  StepMark before_world, after_world;  // outlive the engine, which may still call them
  engine::Engine e;
  e.time().fixed_delta_time = kStep;
  e.add_system(&before_world);
  engine::SceneObject& ground = e.create_object("Ground");
  ground.add_component<engine::MeshCollider>().set_triangles(grid.vertices, grid.indices);
  engine::PhysicsWorld::of(e).sync_transforms();  // the ground's tree is built before the heap is read
  const std::size_t heap_before = heap_in_use();
  std::vector<VKT_CarControllerV3*> cars;
  {
    engine::Engine::BuildScope scope(e);  // the fields below are set before on_create reads them
    for (int k = 0; k < n; ++k) {
      engine::SceneObject& o = e.spawn(vehicle_template(1), slot(k, n), engine::Quat{1, 0, 0, 0});
      auto* c = o.get_component<VKT_CarControllerV3>();
      c->externalController = true;
      if (kit == CarKit::Lean) {
        c->useDamage = false;
        c->audioType = VKT_CarControllerV3::AudioType::Off;
        c->steeringHelper = c->tractionHelper = false;
        c->ABS = c->TCS = c->ESP = false;
        c->applyCounterSteering = false;
        disable_all<VKT_Light>(o);
        disable_all<VKT_Exhaust>(o);
        disable_all<engine::ParticleSystem>(o);
        disable_all<VKT_Skidmarks>(o);
        disable_all<VKT_Chassis>(o);
      }
      cars.push_back(c);
    }
  }
  e.add_system(&after_world);
  auto control = [&] {
    for (VKT_CarControllerV3* c : cars) {
      c->gasInput = kCarThrottle;
      c->steerInput = kCarSteer;
    }
  };
  for (int s = 0; s < kWarmupSteps; ++s) {
    control();
    e.frame(kStep);
  }
  const double heap = (static_cast<double>(heap_in_use()) - static_cast<double>(heap_before)) / n;
  std::vector<engine::Vec3> start;
  for (VKT_CarControllerV3* c : cars) start.push_back(c->node().position());
  float reach = 0;  // farthest any car got from where the timed run found it, m
  const int steps = timed_steps > 0 ? timed_steps : steps_for(n);
  double components = 0, world = 0, rest = 0;
  const auto t0 = Clock::now();
  for (int s = 0; s < steps; ++s) {
    control();
    const auto a = Clock::now();
    measured_frame(e);
    const auto b = Clock::now();
    components += std::chrono::duration<double, std::micro>(before_world.at - a).count();
    world += std::chrono::duration<double, std::micro>(after_world.at - before_world.at).count();
    rest += std::chrono::duration<double, std::micro>(b - after_world.at).count();
    if (s % 50 == 0)
      for (std::size_t k = 0; k < cars.size(); ++k)
        reach = std::max(reach, glm::length(cars[k]->node().position() - start[k]));
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  e.remove_system(&before_world);
  e.remove_system(&after_world);
  float speed = 0, gear = 0, closest = 1e9f;
  for (std::size_t k = 0; k < cars.size(); ++k) {
    speed += cars[k]->speed;
    gear += static_cast<float>(cars[k]->currentGear + 1);
    for (std::size_t j = k + 1; j < cars.size(); ++j)
      closest = std::min(closest, glm::length(cars[k]->node().position() - cars[j]->node().position()));
  }
  const double per = 1.0 / steps / n;
  const CarRun r{us * per, components * per, world * per, rest * per, heap};
  std::printf("  run %-8s N=%3d  %7.2f us/car-step  (steps %.2f + world %.2f + frame %.2f; %.1f kB a car; mean speed"
              " %.1f km/h, gear %.1f, reach %.1f m, closest pair %.1f m)\n",
              kit == CarKit::Lean ? "car" : "full car", n, r.total, r.components, r.world, r.rest, heap / 1000.0,
              speed / n, gear / n, reach, n > 1 ? closest : 0.0f);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  engine::set_log_quiet(true);
  // `vehicle_step car|full_car|rig|bullet N [STEPS]`: one run of one section alone, for a
  // profiler (valgrind --tool=callgrind); no ratios. STEPS sets the game car's timed steps.
  if (argc == 3 || argc == 4) {
    const std::string kit = argv[1];
    const int n = std::max(1, std::atoi(argv[2]));
    const int timed = argc == 4 ? std::max(1, std::atoi(argv[3])) : 0;
    if (kit == "bullet")
      run_bullet(n);
    else if (kit == "rig")
      run_ours(n);
    else
      run_game_car(n, kit == "car" ? CarKit::Lean : CarKit::Complete, timed);
    return 0;
  }
  std::printf("vehicle_step: %zu-triangle mesh ground, %d physics steps of %.0f ms per run\n",
              grid_for(1).indices.size() / 3, steps_for(1), kStep * 1000.0f);
  // The two sections alternate, five rounds each, and keep each one's best: a busy machine
  // slows both alike instead of whichever happened to run at the wrong moment. A round runs every
  // N once, so that the runs of one N are spread over the whole section rather than bunched into
  // a few seconds that a burst of other work on the machine can cover.
  const int counts[] = {1, 10, 50, 200, 1000};
  constexpr int kCounts = 5;
  constexpr int kRounds = 5;
  double ours[kCounts], bullet[kCounts];
  for (int i = 0; i < kCounts; ++i) ours[i] = bullet[i] = 1e30;
  for (int r = 0; r < kRounds; ++r)
    for (int i = 0; i < kCounts; ++i) {
      ours[i] = std::min(ours[i], run_ours(counts[i]));
      bullet[i] = std::min(bullet[i], run_bullet(counts[i]));
    }
  std::printf("best of %d, us per car per physics step\n", kRounds);
  std::printf("  %-26s", "N");
  for (int n : counts) std::printf("%8d", n);
  std::printf("\n  %-26s", "PhysicsWheel rig car");
  for (double t : ours) std::printf("%8.2f", t);
  std::printf("\n  %-26s", "Bullet btRaycastVehicle");
  for (double t : bullet) std::printf("%8.2f", t);
  std::printf("\n");
  const double ours50 = ours[2], bullet50 = bullet[2];

  // ---- game car section ------------------------------------------------------------------------
  // The game's car, lean and complete, against Bullet's vehicle again, the three alternating in
  // rounds (the first of each round rotates) and each keeping its best. The ratios divide by the
  // best Bullet figure of the whole run, from either section: the smaller reference, the harder
  // the test.
  const VehicleSpec& spec = vehicle_spec(1);
  std::printf("game car: vehicle 1 \"%s\", %.0f kg, %d gears automatic, throttle %.2f, steer %.2f of the limit\n",
              spec.name.c_str(), spec.mass_kg, spec.totalGears, kCarThrottle, kCarSteer);
  CarRun lean[kCounts], full[kCounts];
  double bullet_again[kCounts];
  for (int i = 0; i < kCounts; ++i) lean[i].total = full[i].total = bullet_again[i] = 1e30;
  for (int r = 0; r < kRounds; ++r)
    for (int i = 0; i < kCounts; ++i)
      for (int j = 0; j < 3; ++j) switch ((r + j) % 3) {
          case 0: {
            const CarRun c = run_game_car(counts[i], CarKit::Lean);
            if (c.total < lean[i].total) lean[i] = c;
            break;
          }
          case 1: {
            const CarRun c = run_game_car(counts[i], CarKit::Complete);
            if (c.total < full[i].total) full[i] = c;
            break;
          }
          default:
            bullet_again[i] = std::min(bullet_again[i], run_bullet(counts[i]));
        }
  std::printf("best of %d, us per car per physics step (game car: whole engine frame, one step each)\n", kRounds);
  std::printf("  %-26s", "N");
  for (int n : counts) std::printf("%8d", n);
  auto row = [](const char* name, auto value) {
    std::printf("\n  %-26s", name);
    for (int i = 0; i < kCounts; ++i) std::printf("%8.2f", value(i));
  };
  row("game car, lean", [&](int i) { return lean[i].total; });
  row("  its components' steps", [&](int i) { return lean[i].components; });
  row("  its world step", [&](int i) { return lean[i].world; });
  row("  the rest of its frame", [&](int i) { return lean[i].rest; });
  row("game car, complete", [&](int i) { return full[i].total; });
  row("  its components' steps", [&](int i) { return full[i].components; });
  row("  its world step", [&](int i) { return full[i].world; });
  row("  the rest of its frame", [&](int i) { return full[i].rest; });
  row("  its heap, kB", [&](int i) { return full[i].heap / 1000.0; });
  row("Bullet btRaycastVehicle", [&](int i) { return std::min(bullet[i], bullet_again[i]); });
  std::printf("\n");
  const double ref50 = std::min(bullet[2], bullet_again[2]), ref200 = std::min(bullet[3], bullet_again[3]);
  const double ref1000 = std::min(bullet[4], bullet_again[4]);
  std::printf("ratio car_step: %.2f\n", ref50 > 0 ? lean[2].total / ref50 : 0.0);
  std::printf("ratio full_car_step: %.2f\n", ref50 > 0 ? full[2].total / ref50 : 0.0);
  std::printf("ratio car_step_200: %.2f\n", ref200 > 0 ? full[3].total / ref200 : 0.0);
  std::printf("ratio car_step_1000: %.2f\n", ref1000 > 0 ? full[4].total / ref1000 : 0.0);
  // -----------------------------------------------------------------------------------------------

  std::printf("ratio vehicle_step: %.2f\n", bullet50 > 0 ? ours50 / bullet50 : 0.0);
  return 0;
}
