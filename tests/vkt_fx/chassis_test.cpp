// The default car's chassis lean on the test track: the right way round, and never past its bound.
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "tests/vkt_fx/fx_fixture.h"

namespace {

using Chassis = FxTrack;

// Angle in degrees between the chassis' rest pose and its pose now.
float lean_from_rest(const engine::Node& chassis, const engine::Quat& rest) {
  const engine::Quat d = glm::inverse(rest) * chassis.local_rotation();
  return glm::degrees(2.0f * std::acos(std::fmin(1.0f, std::fabs(d.w))));
}

TEST_F(Chassis, LeansNoseDownUnderBrakesAndOutwardsInATurn) {
  VKT_Chassis& c = chassis();
  const engine::Quat rest = car->chassis->node().local_rotation();
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < frames(20.0f) && car->speed < 90.0f; ++i) step();
  ASSERT_GE(car->speed, 90.0f);
  EXPECT_LT(c.pitch(), 0.0f) << "nose up while accelerating";

  // Hard braking, about 0.8 g: nose down by about chassisVerticalLean × 0.8 = 3.2 degrees.
  e.input().hold_axis("Vertical", -1.0f);
  float most = 0.0f;
  for (int i = 0; i < frames(1.0f) && car->speed > 20.0f; ++i) {
    step();
    most = std::max(most, c.pitch());
  }
  EXPECT_GT(most, 1.0f);
  EXPECT_LE(most, c.maxLean);

  // A right turn at speed: the outside (left) goes down, positive roll.
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < frames(20.0f) && car->speed < 60.0f; ++i) step();
  e.input().hold_axis("Vertical", 0.4f);
  e.input().hold_axis("Horizontal", 0.6f);
  float roll = 0.0f;
  for (int i = 0; i < frames(1.5f); ++i) {
    step();
    roll = std::max(roll, c.roll());
  }
  EXPECT_GT(roll, 0.5f);
  EXPECT_GT(lean_from_rest(car->chassis->node(), rest), 0.0f);
}

TEST_F(Chassis, LeanNeverPassesItsBound) {
  // Lean amounts fifty times the default: every hard manoeuvre asks for far more than the bound,
  // and a crash into a wall for more still.
  VKT_Chassis& c = chassis();
  car->chassisVerticalLean = car->chassisHorizontalLean = 200.0f;
  const engine::Quat rest = car->chassis->node().local_rotation();
  float peak_pitch = 0.0f, peak_roll = 0.0f;
  auto check = [&] {
    ASSERT_LE(std::fabs(c.pitch()), c.maxLean + 1e-4f);
    ASSERT_LE(std::fabs(c.roll()), c.maxLean + 1e-4f);
    // Both axes at their bound at once: at most about maxLean × √2 from rest.
    ASSERT_LE(lean_from_rest(car->chassis->node(), rest), c.maxLean * std::sqrt(2.0f) + 0.05f);
    peak_pitch = std::max(peak_pitch, std::fabs(c.pitch()));
    peak_roll = std::max(peak_roll, std::fabs(c.roll()));
  };
  auto drive = [&](float gas, float steer, float seconds) {
    e.input().hold_axis("Vertical", gas);
    e.input().hold_axis("Horizontal", steer);
    for (int i = 0; i < frames(seconds); ++i) {
      step();
      check();
    }
  };
  drive(1.0f, 0.0f, 4.0f);
  drive(-1.0f, 0.0f, 1.0f);
  drive(1.0f, 1.0f, 2.0f);
  drive(1.0f, -1.0f, 2.0f);
  // Into a wall.
  engine::SceneObject& wall = e.create_object("Wall");
  wall.node().set_position(car->node().position() + car->node().forward() * 6.0f + engine::Vec3{0, 1.5f, 0});
  wall.node().set_rotation(car->node().rotation());
  wall.add_component<engine::BoxCollider>(engine::Vec3{20, 3, 1});
  car->rigid->set_velocity(car->node().forward() * (80.0f / 3.6f));
  drive(1.0f, 0.0f, 2.0f);
  // The bound was reached, not merely never asked for.
  EXPECT_GT(peak_pitch, 0.9f * c.maxLean);
  EXPECT_GT(peak_roll, 0.9f * c.maxLean);
}

}  // namespace
