// The pad's rumble, as the engine is asked for it (a recording sink stands for the pads): the
// default car on the test track driven into a building at a table of speeds, and rolled over a
// kerb strip and along the flat road.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/preferences.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/scene_kit.h"
#include "world/pad_rumble.h"

namespace {
using engine::Vec3;

struct RumbleTrack : TrackCar {
  engine::MemoryPreferences prefs;
  std::vector<engine::Rumble> asked;
  void SetUp() override {
    TrackCar::SetUp();
    e.set_prefs(&prefs);
    e.create_object("PadRumble").add_component<PadRumble>();
    e.input().set_rumble_sink([this](const engine::Rumble& r) { asked.push_back(r); });
    run(0.5f);  // spawned, settled, the scene manager's player vehicle
    asked.clear();
  }
  // A static box in front of the car: `ahead` metres to its near face, `size` across x/y/z.
  void block(const char* name, float ahead, Vec3 size) {
    const Vec3 at = car->node().position();
    scene_kit::box(name, nullptr, {at.x, size.y * 0.5f, at.z + ahead + size.z * 0.5f}, size,
                   engine::Material::make(name, {0.6f, 0.6f, 0.6f, 1}))
        .add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  }
  // Rolls the car forward at `kmh` (held on the way in, as the crash table does) for `seconds`.
  void roll(float kmh, float seconds, bool hold_speed) {
    const float v = kmh / 3.6f;
    car->rigid->set_velocity(car->node().forward() * v);
    const int steps = static_cast<int>(seconds / e.time().fixed_delta_time);
    for (int i = 0; i < steps; ++i) {
      if (hold_speed && asked.empty()) {
        Vec3 now = car->rigid->velocity();
        const Vec3 f = car->node().forward();
        now += f * (v - glm::dot(now, f));
        car->rigid->set_velocity(now);
      }
      step();
    }
  }
  float strongest() const {
    float s = 0;
    for (const auto& r : asked) s = std::max({s, r.low, r.high});
    return s;
  }
  float longest() const {
    float t = 0;
    for (const auto& r : asked) t = std::max(t, r.seconds);
    return t;
  }
};

struct Crash {
  const char* name;
  float kmh;
  bool felt;
  float least, most;  // the strongest motor's range
};
void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }

struct CrashRumble : RumbleTrack, ::testing::WithParamInterface<Crash> {
  void SetUp() override { RumbleTrack::SetUp(); }
};

TEST_P(CrashRumble, StrengthFollowsTheHit) {
  const Crash& c = GetParam();
  block("Building", 12, {240, 10, 20});
  roll(c.kmh, 3.0f, true);
  std::printf("%-10s %5.0f km/h: %zu requests, strongest %.2f, longest %.2f s\n", c.name, c.kmh, asked.size(),
              strongest(), longest());
  if (!c.felt) {
    EXPECT_TRUE(asked.empty()) << "a bump this small is not felt";
    return;
  }
  ASSERT_FALSE(asked.empty());
  EXPECT_GE(strongest(), c.least);
  EXPECT_LE(strongest(), c.most);
  // A blow, not a drone: short, and not repeated while the car rests against the wall.
  EXPECT_LE(longest(), 0.4f);
  EXPECT_LE(asked.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, CrashRumble,
                         ::testing::Values(Crash{"bump_8", 8, false, 0, 0}, Crash{"knock_25", 25, true, 0.3f, 0.7f},
                                           Crash{"hard_80", 80, true, 0.95f, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RumbleTrack, AKerbStripBuzzesShortlyAndTheFlatRoadNever) {
  // 4 s along the flat road at 60 km/h: nothing.
  roll(60, 4.0f, false);
  EXPECT_TRUE(asked.empty()) << asked.size() << " requests on a flat road, strongest " << strongest();

  // A kerb strip 10 cm high and 30 cm deep across the road, 10 m ahead, at 40 km/h.
  block("Kerb", 10, {12, 0.1f, 0.3f});
  roll(40, 2.0f, false);
  ASSERT_FALSE(asked.empty()) << "the strip was not felt";
  EXPECT_LE(longest(), 0.1f) << "a kerb is a buzz, not a crash";
  for (const auto& r : asked) EXPECT_GT(r.high, r.low) << "the light motor buzzes, the heavy one only thuds in";
  EXPECT_LE(asked.size(), 8u) << "four wheels over one strip";
}

TEST_F(RumbleTrack, SwitchedOffNothingIsAskedFor) {
  prefs.set_int("pad.rumble", 0);
  block("Kerb", 10, {12, 0.1f, 0.3f});
  block("Building", 30, {240, 10, 20});
  roll(50, 4.0f, false);
  EXPECT_TRUE(asked.empty());
  EXPECT_LT(car->speed, 20.0f) << "the car went over the kerb into the building";
}

}  // namespace
