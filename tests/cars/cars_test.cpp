// The fifteen cars on the test track at full throttle: what the showroom says of each (top speed,
// 0-100 km/h, power on the road) is what the car does, and performance follows the price. The rule: every car
// is faster (a higher top speed) and quicker (a shorter 0-100 km/h) than every car that costs less;
// the cars that cost no cash (1, 5, 9, and 2, unlocked by a video) are the slowest and the dearest
// is the fastest. Cars of the same price are not ranked among themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "economy/showroom_prices.h"
#include "engine/physics/rigid_body.h"
#include "scenes/car_factory.h"
#include "tests/vehicle/car_fixture.h"

namespace {

struct Figures {
  float top_kmh = 0, zero_to_100_s = 0, power_kw = 0;
};

// Full throttle from a standstill on the test track's straight until the speed stops growing.
Figures measure(int number) {
  engine::set_log_quiet(true);
  engine::Engine e;
  build_test_track(e);
  engine::SceneObject* player = e.find_with_tag("Player");
  const engine::Vec3 at = player->node().position();
  const engine::Quat turn = player->node().rotation();
  e.destroy(*player);
  e.frame(e.time().fixed_delta_time);
  engine::SceneObject& o = e.spawn(vehicle_template(number), at, turn);
  o.set_tag("Player");
  auto* car = o.get_component<VKT_CarControllerV3>();
  car->playercontrolled = true;
  const float dt = e.time().fixed_delta_time;
  for (int i = 0; i < 60; ++i) e.frame(dt);  // settle
  e.input().hold_axis("Vertical", 1.0f);
  Figures f;
  float t = 0, last_check = 0, at_check = 0;
  std::vector<float> history;  // m/s, every step
  while (t < 60.0f) {
    e.frame(dt);
    t += dt;
    const float kmh = glm::length(car->rigid->velocity()) * 3.6f;
    f.top_kmh = std::max(f.top_kmh, kmh);
    if (f.zero_to_100_s == 0 && kmh >= 100.0f) f.zero_to_100_s = t;
    // Power on the road: mass times acceleration times speed, over a quarter of a second.
    history.push_back(kmh / 3.6f);
    if (history.size() > 15) {
      const float v0 = history[history.size() - 16], v1 = history.back();
      f.power_kw = std::max(f.power_kw, car->rigid->mass() * (v1 - v0) / (15 * dt) * 0.5f * (v0 + v1) / 1000.0f);
    }
    if (t - last_check >= 3.0f) {
      if (kmh - at_check < 0.5f && f.zero_to_100_s > 0) break;  // levelled off
      last_check = t;
      at_check = kmh;
    }
  }
  return f;
}

// The price the player pays in cash; 0 for the cars that cost none.
int price_of(int number) { return shop::kShowroom[static_cast<std::size_t>(number)].price; }

class CarFigures : public ::testing::TestWithParam<int> {};

TEST_P(CarFigures, TheShowroomSaysWhatTheCarDoes) {
  const int n = GetParam();
  const VehicleSpec& s = vehicle_spec(n);
  const Figures f = measure(n);
  std::printf("%2d %-8s price %6d  top %6.1f km/h  0-100 %5.2f s  power %6.1f kW  (file: %.0f, %.1f, %.0f)\n", n,
              s.name.c_str(), price_of(n), f.top_kmh, f.zero_to_100_s, f.power_kw, s.top_speed_kmh, s.zero_to_100_s,
              s.power_kw);
  RecordProperty("top_kmh", std::to_string(f.top_kmh));
  RecordProperty("zero_to_100_s", std::to_string(f.zero_to_100_s));
  RecordProperty("power_kw", std::to_string(f.power_kw));
  EXPECT_NEAR(s.top_speed_kmh, f.top_kmh, 0.03f * f.top_kmh);
  EXPECT_NEAR(s.zero_to_100_s, f.zero_to_100_s, 0.06f * f.zero_to_100_s + 0.1f);
  EXPECT_NEAR(s.power_kw, f.power_kw, 0.08f * f.power_kw + 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Fifteen, CarFigures, ::testing::Range(1, 16),
                         [](const ::testing::TestParamInfo<int>& i) { return vehicle_spec(i.param).object; });

// The ranking, over the figures in the file (which the test above holds to the cars).
TEST(CarPrices, PerformanceRanksWithPrice) {
  ASSERT_EQ(vehicle_count(), 15);
  for (int a = 1; a <= 15; ++a)
    for (int b = 1; b <= 15; ++b) {
      if (price_of(a) >= price_of(b)) continue;
      const VehicleSpec &cheap = vehicle_spec(a), &dear = vehicle_spec(b);
      EXPECT_LT(cheap.top_speed_kmh, dear.top_speed_kmh) << cheap.name << " is not slower than " << dear.name;
      EXPECT_GT(cheap.zero_to_100_s, dear.zero_to_100_s) << cheap.name << " is not slower off the line than " << dear.name;
    }
  for (int n : {1, 2, 5, 9}) EXPECT_EQ(price_of(n), 0);
  EXPECT_EQ(price_of(15), 49000);
}

}  // namespace

namespace {
// The boost key gives every car a shove while its reserve lasts.
float speed_after_six_seconds(bool boost) {
  engine::set_log_quiet(true);
  engine::Engine e;
  build_test_track(e);
  auto* car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  const float dt = e.time().fixed_delta_time;
  for (int i = 0; i < 30; ++i) e.frame(dt);
  e.input().hold_axis("Vertical", 1.0f);
  if (boost) e.input().set_key(VKTSettings::Instance().boostKB, true);
  for (int i = 0; i < 360; ++i) e.frame(dt);
  return car->speed;
}

TEST(Boost, TheBoostKeyMakesTheCarQuicker) {
  const float plain = speed_after_six_seconds(false), boosted = speed_after_six_seconds(true);
  std::printf("after 6 s: %.1f km/h, with the boost held %.1f km/h\n", plain, boosted);
  EXPECT_GT(boosted, plain + 10.0f);
}
}  // namespace
