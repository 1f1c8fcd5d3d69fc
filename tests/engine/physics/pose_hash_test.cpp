// The pose hash: equal for runs that took the same steps, different as soon as any body's pose
// differs by a bit.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "tests/support/rig_car.h"

using namespace engine;

namespace {

// Three boxes dropped onto each other and the ground, tumbling for a second of 50 Hz steps; the
// second box starts `nudge` metres off to the side.
std::uint64_t tumble(float nudge, int steps = 50) {
  Engine e;
  test_support::make_flat_ground(e, 200.0f);
  for (int i = 0; i < 3; ++i) {
    SceneObject& o = e.create_object("Box");
    o.node().set_position({(i == 1 ? nudge : 0.0f) + 0.3f * i, 1.0f + 1.2f * i, 0.0f});
    o.node().set_euler_angles({10.0f * i, 20.0f * i, 0});
    o.add_component<BoxCollider>(Vec3(1));
    o.add_component<RigidBody>().set_mass(10.0f);
  }
  for (int i = 0; i < steps; ++i) e.frame(0.02f);
  EXPECT_EQ(world_pose_hash(), PhysicsWorld::of(e).pose_hash());
  return world_pose_hash();
}

}  // namespace

TEST(PoseHash, SameStepsSameHashAndAnyDifferenceShows) {
  const std::uint64_t first = tumble(0.0f);
  EXPECT_EQ(tumble(0.0f), first) << "the same run twice";
  EXPECT_NE(tumble(1e-4f), first) << "a tenth of a millimetre apart at the start";
  EXPECT_NE(tumble(0.0f, 49), first) << "one step fewer";
}

TEST(PoseHash, AnEngineWithoutBodiesHashesTheSameAsAnEmptyWorld) {
  Engine e;
  const std::uint64_t none = world_pose_hash();  // no physics world at all
  EXPECT_EQ(PhysicsWorld::of(e).pose_hash(), none);
}
