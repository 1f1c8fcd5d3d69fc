// The wheels' ground patch: a ray cast through a kept patch must meet exactly what the meshes'
// own trees give it, however the ray moves and whatever happens to the static meshes around it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/queries.h"
#include "engine/physics/world.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "tests/support/rig_car.h"

using namespace engine;

namespace {

// A square grid mesh of `cells` x `cells`, `size` metres across, centred on the object, with
// heights from `height`.
template <class H>
SceneObject& grid_mesh(Engine& e, const char* name, int cells, float size, H height) {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> idx;
  const float step = size / cells, half = size * 0.5f;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float x = -half + i * step, z = -half + j * step;
      v.emplace_back(x, height(x, z), z);
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const std::uint32_t a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  SceneObject& o = e.create_object(name);
  o.add_component<MeshCollider>().set_triangles(v, idx);
  return o;
}

float bumps(float x, float z) { return 0.3f * std::sin(x * 0.7f) * std::cos(z * 0.45f); }

struct GroundPatchTest : ::testing::Test {
  GroundPatchTest() { set_log_quiet(true); }
  Engine e;
  PhysicsWorld& world = PhysicsWorld::of(e);
  GroundPatch patch;
  int edge_ties = 0;

  // The same ray with and without the patch; both must agree on everything they report.
  void expect_same(const Vec3& origin, float length = 1.2f, LayerMask mask = kAllLayers) {
    RaycastHit tree, patched;
    const bool a = world.raycast_ignoring(origin, Vec3(0, -1, 0), length, mask, nullptr, tree);
    const bool b = world.raycast_ignoring(origin, Vec3(0, -1, 0), length, mask, nullptr, patched, &patch);
    ASSERT_EQ(a, b) << "at " << origin.x << ", " << origin.y << ", " << origin.z;
    if (!a) return;
    EXPECT_NEAR(tree.distance, patched.distance, 1e-5f) << "at " << origin.x << ", " << origin.z;
    EXPECT_EQ(tree.collider, patched.collider);
    // A ray along the edge two triangles share meets both at the same distance; either is right.
    if (tree.triangle_index == patched.triangle_index)
      EXPECT_NEAR(glm::dot(tree.normal, patched.normal), 1.0f, 1e-5f);
    else
      ++edge_ties;
  }
  RaycastHit patched_hit(const Vec3& origin) {
    RaycastHit h;
    world.raycast_ignoring(origin, Vec3(0, -1, 0), 3.0f, kAllLayers, nullptr, h, &patch);
    return h;
  }
};

TEST_F(GroundPatchTest, PatchedRaysMeetWhatTheTreeMeets) {
  grid_mesh(e, "Ground", 60, 120.0f, bumps);
  // A tilted ramp mesh over part of the road, with its own transform.
  SceneObject& ramp = grid_mesh(e, "Ramp", 4, 8.0f, [](float, float) { return 0.0f; });
  ramp.node().set_position(Vec3(12, 0.4f, 3));
  ramp.node().set_rotation(glm::angleAxis(0.15f, glm::normalize(Vec3(1, 0, 0.4f))));
  e.frame(0.02f);
  // Driving over both at walking pace, at speed, backwards, and after a jump across the map.
  struct Leg { Vec3 from, step; int count; };
  const Leg legs[] = {
      {{-5, 1.0f, 2}, {0.05f, 0, 0.01f}, 120},  // slow
      {{0, 1.0f, 3}, {1.1f, 0, 0.0f}, 30},      // 200 km/h at 50 steps a second
      {{30, 1.0f, 3}, {-0.6f, 0, 0.2f}, 60},    // back across the ramp
      {{-40, 1.0f, -40}, {0.3f, 0, 0.3f}, 20},  // somewhere else entirely
  };
  for (const Leg& leg : legs)
    for (int k = 0; k < leg.count; ++k) {
      const Vec3 at = leg.from + leg.step * float(k);
      expect_same(Vec3(at.x, 1.0f + bumps(at.x, at.z), at.z));
    }
  // Off the mesh's edge: nothing there, with or without the patch.
  expect_same(Vec3(70, 1.0f, 0));
  EXPECT_LT(edge_ties, 10);
}

TEST_F(GroundPatchTest, MeshesAddedMovedOrRemovedUnderAKeptPatchAreSeen) {
  grid_mesh(e, "Ground", 10, 100.0f, [](float, float) { return 0.0f; });
  e.frame(0.02f);
  const Vec3 at(1, 2, 1);
  EXPECT_EQ(patched_hit(at).collider->object().name(), "Ground");

  SceneObject& block = grid_mesh(e, "Block", 2, 2.0f, [](float, float) { return 1.0f; });
  block.node().set_position(Vec3(1, 0, 1));
  e.frame(0.02f);
  RaycastHit h = patched_hit(at);
  ASSERT_NE(h.collider, nullptr);
  EXPECT_EQ(h.collider->object().name(), "Block");
  EXPECT_NEAR(h.distance, 1.0f, 1e-4f);

  block.node().set_position(Vec3(1, 0.5f, 1));  // moved up
  e.frame(0.02f);
  EXPECT_NEAR(patched_hit(at).distance, 0.5f, 1e-4f);

  block.node().set_position(Vec3(20, 0, 1));  // moved away
  e.frame(0.02f);
  EXPECT_EQ(patched_hit(at).collider->object().name(), "Ground");

  block.node().set_position(Vec3(1, 0, 1));
  e.frame(0.02f);
  EXPECT_EQ(patched_hit(at).collider->object().name(), "Block");
  block.get_component<MeshCollider>()->set_enabled(false);
  EXPECT_EQ(patched_hit(at).collider->object().name(), "Ground");

  // A mask without the ground's layer finds nothing, even though the patch holds the ground.
  RaycastHit none;
  EXPECT_FALSE(world.raycast_ignoring(at, Vec3(0, -1, 0), 3.0f, ~(1u << 0), nullptr, none, &patch));
  EXPECT_EQ(patched_hit(at).collider->object().name(), "Ground");
}

TEST_F(GroundPatchTest, AMeshTooFineForAPatchIsStillMetThroughItsTree) {
  // 5 cm triangles: far more around a ray than a patch holds.
  grid_mesh(e, "Fine", 160, 8.0f, [](float x, float z) { return 0.02f * std::sin(9 * x) * std::cos(7 * z); });
  e.frame(0.02f);
  for (int k = 0; k < 40; ++k) expect_same(Vec3(-3.0f + 0.15f * k, 0.8f, 0.7f - 0.02f * k));
}

// A car's wheels share one broadphase answer within a step; whatever comes under them in the
// meantime (a box made, a body moved, a collider gone) is met by the very next ray.
TEST_F(GroundPatchTest, WhatComesUnderACarsWheelsIsMetByTheNextRay) {
  grid_mesh(e, "Ground", 10, 100.0f, [](float, float) { return 0.0f; });
  auto car = test_support::make_rig_car(e, Vec3(0, 0, 0));
  for (int i = 0; i < 10; ++i) e.frame(0.02f);
  const Vec3 front_left(-0.8f, 0.6f, 1.3f), rear_right(0.8f, 0.6f, -1.3f);
  auto cast = [&](const Vec3& at) {
    RaycastHit h;
    const bool found = world.raycast_ignoring(at, Vec3(0, -1, 0), 1.0f, kAllLayers, car.body, h, &patch);
    return found ? h.collider->object().name() : std::string("nothing");
  };
  ASSERT_EQ(cast(front_left), "Ground");

  SceneObject& box = e.create_object("Box");  // made between two wheels' rays
  box.node().set_position(Vec3(0.8f, 0.2f, -1.3f));
  box.add_component<BoxCollider>(Vec3(0.5f, 0.2f, 0.5f));
  EXPECT_EQ(cast(rear_right), "Box");
  EXPECT_EQ(cast(front_left), "Ground");

  SceneObject& crate = e.create_object("Crate");  // a body slid under the other side
  crate.node().set_position(Vec3(-0.8f, 0.2f, 1.3f));
  crate.add_component<BoxCollider>(Vec3(0.5f, 0.2f, 0.5f));
  crate.add_component<RigidBody>().set_kinematic(true);
  EXPECT_EQ(cast(front_left), "Crate");
  crate.node().set_position(Vec3(-8, 0.2f, 1.3f));
  e.frame(0.02f);
  EXPECT_EQ(cast(front_left), "Ground");

  box.get_component<BoxCollider>()->set_enabled(false);
  EXPECT_EQ(cast(rear_right), "Ground");
  EXPECT_EQ(cast(Vec3(60, 0.6f, 0)), "nothing");
}

}  // namespace
