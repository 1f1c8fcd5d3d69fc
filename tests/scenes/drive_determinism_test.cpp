// The test track driven twice the same way, headless at the fixed frame time: every body ends in
// the same pose, bit for bit. Online sync, replays and ghosts rely on it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/world.h"
#include "engine/platform/log.h"
#include "scenes/scene_list.h"
#include "scenes/test_track.h"
#include "vehicle/car_controller.h"

namespace {

struct Drive {
  std::uint64_t hash = 0;
  float speed_kmh = 0.0f;
};

// Eight seconds at 1/60 s: full throttle, a swerve left and right at 3-5 s, then the brakes with
// the wheel turned; `steer` scales the swerve.
Drive drive_test_track(float steer = 1.0f) {
  static const bool registered = (register_game_scenes(), true);
  (void)registered;
  engine::set_log_quiet(true);
  engine::Engine e;
  EXPECT_TRUE(e.load_scene_now(kTestTrackScene));
  Drive d;
  for (int frame = 0; frame < 8 * 60; ++frame) {
    const float t = frame / 60.0f;
    e.input().hold_axis("Vertical", t < 6.0f ? 1.0f : -1.0f);
    e.input().hold_axis("Horizontal", t < 3.0f ? 0.0f : t < 4.0f ? -0.6f * steer : t < 5.0f ? 0.6f * steer : 0.3f);
    e.frame(1.0f / 60.0f);
    if (frame == 6 * 60) d.speed_kmh = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>()->speed;
  }
  d.hash = engine::world_pose_hash();
  return d;
}

}  // namespace

TEST(DriveDeterminism, TheSameDriveTwiceEndsInTheSamePoses) {
  const Drive a = drive_test_track();
  const Drive b = drive_test_track();
  EXPECT_GT(a.speed_kmh, 30.0f) << "the car was driven, not parked";
  EXPECT_EQ(a.hash, b.hash);
  // A drive that differs by a touch of the wheel ends elsewhere: the hash sees the car.
  EXPECT_NE(drive_test_track(0.9f).hash, a.hash);
}
