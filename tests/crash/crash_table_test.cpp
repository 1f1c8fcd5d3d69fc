// Crashes with weight: the default car on the test track driven into a building at a speed and an
// angle, no pedal from the moment it touches, its speed two seconds later read off. A square hit
// stops the car, an angled one sheds most of its speed, a scrape slows it, and a drop does not
// bounce it back up most of the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "scenes/car_factory.h"
#include "vkt/scene_kit.h"
#include "tests/vehicle/car_fixture.h"
#include "tests/vehicle_damage/dents.h"

namespace {
using engine::Vec3;

struct Hit {
  const char* name;
  float kmh;        // speed at the wall
  float angle;      // degrees between the car's path and the wall's face (90: square on)
  float most_kmh;   // the speed two seconds after the hit is at most this
  float least_kmh;  // ... and at least this (a scrape keeps going)
};
void PrintTo(const Hit& h, std::ostream* os) { *os << h.name; }

struct CrashTable : TrackCar, ::testing::WithParamInterface<Hit> {
  void SetUp() override { TrackCar::SetUp(); }
};

TEST_P(CrashTable, SpeedTwoSecondsAfterTheHit) {
  const Hit& h = GetParam();
  run(0.5f);
  // The building: a block 240 m wide whose face stands across +Z, 12 m ahead of the car.
  const Vec3 start = car->node().position();
  const VehicleSpec& spec = vehicle_spec(1);
  const float face = start.z + 12;
  scene_kit::box("Building", nullptr, start + Vec3{0, 5, 12 + 10}, {240, 10, 20},
                 engine::Material::make("Building", {0.6f, 0.6f, 0.6f, 1}))
      .add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  // Turned so that its path meets the face at the angle, rolling at the speed.
  car->node().set_rotation(engine::euler({0, 90.0f - h.angle, 0}));
  const float v = h.kmh / 3.6f;
  int touched = -1;
  float before = 0;
  for (int i = 0; i < 600 && touched < 0; ++i) {
    // Hold the speed on the way in (tyres and drag would take a little off).
    if (touched < 0) car->rigid->set_velocity(car->node().forward() * v);
    const Vec3 p0 = car->rigid->velocity();
    step();
    // Touching: a corner of the body at the face.
    float reach = -1e9f;
    for (float sx : {-0.5f, 0.5f})
      for (float sz : {-0.5f, 0.5f})
        reach = std::max(reach, car->node().transform_point({sx * spec.width_m, 0.5f, sz * spec.length_m}).z);
    if (reach > face - 0.05f) {
      touched = i;
      before = glm::length(p0) * 3.6f;
    }
  }
  ASSERT_GE(touched, 0) << "never reached the building";
  run(2.0f);
  const float after = glm::length(car->rigid->velocity()) * 3.6f;
  RecordProperty("in_kmh", std::to_string(before));
  RecordProperty("after_2s_kmh", std::to_string(after));
  RecordProperty("dent_m", std::to_string(worst_dent(*car)));
  std::printf("%-24s in %6.1f km/h at %4.0f deg -> %6.1f km/h two seconds later, dent %.3f m\n", h.name, before,
              h.angle, after, worst_dent(*car));
  EXPECT_LE(after, h.most_kmh);
  EXPECT_GE(after, h.least_kmh);
}

INSTANTIATE_TEST_SUITE_P(Table, CrashTable,
                         ::testing::Values(Hit{"square_80", 80, 90, 8, 0}, Hit{"square_40", 40, 90, 5, 0},
                                           Hit{"angled_80_at_45", 80, 45, 35, 0},
                                           Hit{"angled_80_at_30", 80, 30, 40, 0},
                                           Hit{"scrape_80_at_10", 80, 10, 66, 30}),
                         [](const ::testing::TestParamInfo<Hit>& i) { return std::string(i.param.name); });

}  // namespace

namespace {
struct DropTest : TrackCar {};

// Dropped flat from 20 m onto the road: it lands on its springs and stays down (a real car's
// dampers and bump stops take the blow; it must not spring back up most of the way).
TEST_F(DropTest, TwentyMetreDropDoesNotBounceBackUp) {
  run(0.5f);
  const float ground = car->node().position().y;
  car->node().set_position(car->node().position() + engine::Vec3{0, 20, 0});
  car->rigid->set_velocity({0, 0, 0});
  car->rigid->set_angular_velocity({0, 0, 0});
  bool landed = false;
  float highest = 0, lowest_after = 1e9f;
  for (int i = 0; i < 6 * 60; ++i) {
    step();
    const float h = car->node().position().y - ground;
    if (!landed && h < 0.3f) landed = true;
    if (landed) {
      highest = std::max(highest, h);
      lowest_after = std::min(lowest_after, h);
    }
  }
  ASSERT_TRUE(landed);
  std::printf("20 m drop: back up to %.2f m after landing\n", highest);
  RecordProperty("bounce_m", std::to_string(highest));
  EXPECT_LT(highest, 2.0f);
  EXPECT_LT(std::abs(car->node().up().y - 1.0f), 0.05f) << "not on its wheels after the drop";
}
}  // namespace

namespace {
struct FeltDamage : TrackCar {
  // Four seconds of full throttle from a standstill on the open road, hands off the wheel: the
  // speed reached and how far the car wandered sideways, metres.
  std::pair<float, float> pull_away() {
    car->rigid->set_velocity({0, 0, 0});
    car->rigid->set_angular_velocity({0, 0, 0});
    car->node().set_position(origin);
    car->node().set_rotation(engine::Quat(1, 0, 0, 0));
    // Standing long enough for the gearbox to come back down to first.
    for (int i = 0; i < 180; ++i) {
      car->rigid->set_velocity({0, car->rigid->velocity().y, 0});
      car->rigid->set_angular_velocity({0, 0, 0});
      step();
    }
    car->node().set_position(origin);
    car->node().set_rotation(engine::Quat(1, 0, 0, 0));
    step();
    e.input().hold_axis("Vertical", 1.0f);
    run(4.0f);
    e.input().release_axis("Vertical");
    return {glm::length(car->rigid->velocity()) * 3.6f, car->node().position().x - origin.x};
  }
  engine::Vec3 origin;
};

TEST_F(FeltDamage, AHardCrashCostsPowerAndPullsUntilRepaired) {
  run(0.5f);
  origin = car->node().position();
  const auto [fresh_kmh, fresh_drift] = pull_away();

  // 80 km/h into a pillar with the right front corner.
  const engine::Vec3 at = origin + engine::Vec3{0, 0, 60};
  car->node().set_position(at);
  car->node().set_rotation(engine::Quat(1, 0, 0, 0));
  scene_kit::box("Pillar", nullptr, at + engine::Vec3{0.6f, 2, 12}, {0.8f, 4, 0.8f},
                 engine::Material::make("Pillar", {0.6f, 0.6f, 0.6f, 1}))
      .add_component<engine::BoxCollider>(engine::Vec3{1, 1, 1});
  for (int i = 0; i < 40; ++i) {
    car->rigid->set_velocity(car->node().forward() * (80 / 3.6f));
    step();
  }
  run(1.0f);
  EXPECT_GT(car->crashPowerLoss, 0.1f);
  EXPECT_GT(car->crashSteerPull, 0.5f) << "hit on the right, pulls right";
  const auto [hurt_kmh, hurt_drift] = pull_away();
  EXPECT_LT(hurt_kmh, 0.92f * fresh_kmh);
  EXPECT_GT(hurt_drift - fresh_drift, 1.0f) << "no pull to the right";

  car->repairNow = true;
  run(4.0f);
  ASSERT_TRUE(car->repaired);
  EXPECT_EQ(car->crashSteerPull, 0.0f);
  EXPECT_EQ(car->crashPowerLoss, 0.0f);
  const auto [fixed_kmh, fixed_drift] = pull_away();
  EXPECT_NEAR(fixed_kmh, fresh_kmh, 2.0f);
  EXPECT_NEAR(fixed_drift, fresh_drift, 0.3f);
  std::printf("pull-away 4 s: fresh %.1f km/h drift %.2f m; crashed %.1f km/h drift %.2f m; repaired %.1f km/h\n",
              fresh_kmh, fresh_drift, hurt_kmh, hurt_drift, fixed_kmh);
}
}  // namespace
