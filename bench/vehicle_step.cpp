// vehicle_step: what one car costs per physics step, our PhysicsWheel rig against Bullet's own
// btRaycastVehicle, on the same 20,000-triangle static mesh ground, in the same run.
//
// Each section builds N cars (1, 10, 50, 200) on a grid 25 m apart, lets them settle, then drives
// them in circles (rear-wheel drive, 15° of steer, held near 36 km/h) and times the physics steps.
// Printed: microseconds per car per step for each section and N; the last line is
//   ratio vehicle_step: ours / Bullet's at N = 50   (goal: at most 0.80)
// A later section (the game's controller) adds its rows before that line; see "game car section".
//
// The reference vehicle is tuned to match the rig (tests/support/rig_car.h): 1400 kg, the same
// chassis box and centre of mass, wheel positions, radius, spring, damper and rest length (Bullet
// takes stiffness and damping per kilogram of chassis).

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "tests/support/rig_car.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::RigCar;

constexpr float kStep = 0.02f;
constexpr int kCells = 100;         // 100 x 100 cells of 5 m, two triangles each: 20,000
constexpr float kCell = 5.0f;
constexpr float kSpacing = 25.0f;   // between the circles' centres
constexpr float kCruise = 10.0f;    // m/s held while circling
constexpr float kSteerDeg = 15.0f;
constexpr int kWarmupSteps = 100;

struct Grid {
  std::vector<engine::Vec3> vertices;
  std::vector<std::uint32_t> indices;
};

// A gently rolling 500 m square so that the rays meet real triangles, not one plane.
float ground_height(float x, float z) { return 0.05f * std::sin(x * 0.3f) * std::cos(z * 0.2f); }

Grid make_grid() {
  Grid g;
  const float half = kCells * kCell * 0.5f;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i) {
      const float x = -half + i * kCell, z = -half + j * kCell;
      g.vertices.emplace_back(x, ground_height(x, z), z);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      const std::uint32_t a = j * (kCells + 1) + i, b = a + 1, c = a + kCells + 1, d = c + 1;
      g.indices.insert(g.indices.end(), {a, c, b, b, c, d});
    }
  return g;
}

engine::Vec3 slot(int k) {
  const int cols = 15;
  const float x = -175.0f + (k % cols) * kSpacing;
  const float z = -175.0f + (k / cols) * kSpacing;
  return engine::Vec3(x, ground_height(x, z), z);
}

int steps_for(int n) { return std::clamp(40000 / n, 250, 4000); }

// --- ours -------------------------------------------------------------------------------------

double run_ours(const Grid& grid, int n) {
  engine::Engine e;
  engine::SceneObject& ground = e.create_object("Ground");
  ground.add_component<engine::MeshCollider>().set_triangles(grid.vertices, grid.indices);
  std::vector<RigCar> cars;
  for (int k = 0; k < n; ++k) cars.push_back(test_support::make_rig_car(e, slot(k), 0.0f));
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

double run_bullet(const Grid& grid, int n) {
  BulletScene scene(grid);
  for (int k = 0; k < n; ++k) scene.add_car(slot(k));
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
    scene.world.stepSimulation(kStep, 0, kStep);
  }
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  float speed = 0;
  for (auto& v : scene.vehicles) speed += std::fabs(v->getCurrentSpeedKmHour());
  std::printf("  run bullet  N=%3d  %7.2f us/car-step  (mean speed %.1f km/h)\n", n, us / steps / n,
              speed / n);
  return us / steps / n;
}

}  // namespace

int main() {
  engine::set_log_quiet(true);
  const Grid grid = make_grid();
  std::printf("vehicle_step: %zu-triangle mesh ground, %d physics steps of %.0f ms per run\n",
              grid.indices.size() / 3, steps_for(1), kStep * 1000.0f);
  // The two sections alternate, three rounds each, and keep each one's best: a busy machine
  // slows both alike instead of whichever happened to run at the wrong moment.
  const int counts[] = {1, 10, 50, 200};
  constexpr int kRounds = 3;
  double ours[4], bullet[4];
  for (int i = 0; i < 4; ++i) {
    ours[i] = bullet[i] = 1e30;
    for (int r = 0; r < kRounds; ++r) {
      ours[i] = std::min(ours[i], run_ours(grid, counts[i]));
      bullet[i] = std::min(bullet[i], run_bullet(grid, counts[i]));
    }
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
  // A later section for the game's own controller goes here: build the same N cars with the
  // controller, print its us/car-step lines like the two above, and add its own ratio line before
  // the final one. The `ratio vehicle_step` line below must stay the last line of the output.
  // -----------------------------------------------------------------------------------------------

  std::printf("ratio vehicle_step: %.2f\n", bullet50 > 0 ? ours50 / bullet50 : 0.0);
  return 0;
}
