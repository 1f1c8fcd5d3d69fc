// The default car on the test track, driven through its real physics wheels: it accelerates,
// shifts up in order, keeps under its top speed, brakes to a stop and turns.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/input/input.h"
#include "tests/vehicle/car_fixture.h"

namespace {
using Drive = TrackCar;
}

TEST_F(Drive, FullThrottleForTwentySecondsThenBrakeToAStop) {
  run(0.5f);  // settle on the springs
  e.input().hold_axis("Vertical", 1.0f);
  float t = 0.0f, t100 = -1.0f, top = 0.0f;
  std::vector<int> gears = {car->currentGear};
  while (t < 20.0f) {
    step();
    t += e.time().fixed_delta_time;
    if (car->currentGear != gears.back()) gears.push_back(car->currentGear);
    if (t100 < 0 && car->speed >= 100.0f) t100 = t;
    top = std::max(top, car->speed);
  }
  std::string seq;
  for (int g : gears) seq += std::to_string(g + 1) + " ";
  std::printf("0-100 km/h %.2f s, top %.1f km/h after 20 s, gears %s\n", t100, top, seq.c_str());
  // The default car is one of the free, slowest ones: 0-100 km/h in about 13 s.
  ASSERT_GT(t100, 6.0f);
  EXPECT_LT(t100, 15.0f);
  EXPECT_LT(top, 1.05f * car->maxspeed);
  for (std::size_t i = 1; i < gears.size(); ++i) EXPECT_EQ(gears[i], gears[i - 1] + 1) << seq;
  EXPECT_GE(gears.size(), 4u);

  // Brake: to a stop within a plausible distance, without engaging reverse on the way.
  const engine::Vec3 p0 = car->node().position();
  e.input().hold_axis("Vertical", -1.0f);
  float braking = 0.0f;
  while (car->speed > 0.5f && braking < 15.0f) {
    step();
    braking += e.time().fixed_delta_time;
  }
  const float dist = glm::length(car->node().position() - p0);
  std::printf("stopped from %.0f km/h in %.2f s over %.0f m\n", top, braking, dist);
  EXPECT_LT(car->speed, 0.5f);
  EXPECT_LT(braking, 10.0f);
  EXPECT_LT(std::fabs(car->node().position().x), 6.0f);  // still on the road
}

TEST_F(Drive, SteeringRightTurnsRight) {
  run(0.5f);
  e.input().hold_axis("Vertical", 0.6f);
  run(4.0f);
  const float heading0 = car->node().euler_angles().y;
  e.input().hold_axis("Horizontal", 1.0f);
  run(2.0f);
  const float turned = engine::delta_angle(heading0, car->node().euler_angles().y);
  std::printf("turned %.1f degrees in 2 s at %.0f km/h\n", turned, car->speed);
  EXPECT_GT(turned, 20.0f);  // positive yaw is a right turn
  EXPECT_LT(std::fabs(engine::delta_angle(0, car->node().euler_angles().z)), 20.0f);  // on its wheels
}

// Neutral held through a downshift leaves the gearbox at direction 0: the brake still brakes
// there, and once neutral is released the throttle drives forward again.
namespace {
struct NeutralDrive : TrackCar {
  float v0 = 0;  // km/h when the change down to first has completed in neutral
  void SetUp() override {
    TrackCar::SetUp();
    run(0.5f);
    e.input().hold_axis("Vertical", 1.0f);
    for (int i = 0; i < 2000 && !(car->speed >= 33.0f && car->currentGear == 1); ++i) step();
    ASSERT_GE(car->speed, 33.0f);
    ASSERT_EQ(car->currentGear, 1);
    // Neutral, a gentle brake (no reverse) until the change down to first has completed.
    car->NGear = true;
    e.input().hold_axis("Vertical", -0.5f);
    for (int i = 0; i < 2000 && !(car->currentGear == 0 && !car->changingGear); ++i) step();
    ASSERT_EQ(car->currentGear, 0);
    ASSERT_EQ(car->direction, 0);
    v0 = car->speed;
    ASSERT_GT(v0, 8.0f);
  }
};
}  // namespace

TEST_F(NeutralDrive, TheBrakeBrakes) {
  e.input().hold_axis("Vertical", -1.0f);
  run(3.0f);
  EXPECT_LT(car->speed, 1.0f) << "braking in neutral from " << v0 << " km/h";
}

TEST_F(NeutralDrive, ReleasedTheThrottleDrivesForward) {
  car->NGear = false;
  e.input().hold_axis("Vertical", 1.0f);
  run(1.0f);
  EXPECT_EQ(car->direction, 1);
  EXPECT_GT(car->speed, v0) << "full throttle after neutral";
}
