// Torque curves and shift speeds, clutch, fuel and heat, and the gearbox on a driven car.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "tests/vehicle/car_fixture.h"

namespace {
using Curves = BareCar;

void expect_keys(const engine::KeyedCurve& c, const std::vector<std::pair<float, float>>& keys) {
  ASSERT_EQ(c.length(), static_cast<int>(keys.size()));
  for (int i = 0; i < c.length(); ++i) {
    EXPECT_NEAR(c[i].time, keys[static_cast<std::size_t>(i)].first, 0.01f) << "key " << i;
    EXPECT_NEAR(c[i].value, keys[static_cast<std::size_t>(i)].second, 0.001f) << "key " << i;
  }
}
}  // namespace

TEST_F(Curves, DefaultTablesAndKeys) {
  car->SetTorqueCurves();
  // maxSpeedForGear[g] = 1.1 × 220 × (g + 1) / 6 = 40.33 × (g + 1).
  const std::vector<float> top = {40.33f, 80.67f, 121.0f, 161.33f, 201.67f, 242.0f};
  // targetSpeedForGear[g] = 220 × 0.85 × (g + 1) / 6 = 31.17 × (g + 1), five entries.
  const std::vector<float> shift = {31.17f, 62.33f, 93.5f, 124.67f, 155.83f};
  ASSERT_EQ(car->maxSpeedForGear.size(), top.size());
  ASSERT_EQ(car->targetSpeedForGear.size(), shift.size());
  for (std::size_t g = 0; g < top.size(); ++g) EXPECT_NEAR(car->maxSpeedForGear[g], top[g], 0.01f) << g;
  for (std::size_t g = 0; g < shift.size(); ++g) EXPECT_NEAR(car->targetSpeedForGear[g], shift[g], 0.01f) << g;
  ASSERT_EQ(car->engineTorqueCurve.size(), 6u);
  // First gear: (0 → 2), (M0 / 5 = 8.07 → 2.5), (M0 = 40.33 → 0).
  expect_keys(car->engineTorqueCurve[0], {{0, 2}, {8.07f, 2.5f}, {40.33f, 0}});
  // Third gear, g = 2: 1 - 0.95 × 3/6 = 0.525; 0.5 × 220 × 2/6 = 36.67 → 1 - 0.5 × 2/6 = 0.833;
  // 220 × 3/6 = 110 → 0.15; 2 × 110 = 220 → -3.
  expect_keys(car->engineTorqueCurve[2], {{0, 0.525f}, {36.67f, 0.8333f}, {110, 0.15f}, {220, -3}});
  // The first key keeps flat tangents.
  EXPECT_EQ(car->engineTorqueCurve[2][0].out_tangent, 0.0f);
  EXPECT_FLOAT_EQ(car->engineTorqueCurve[0].evaluate(0.0f), 2.0f);
}

TEST_F(Curves, ChangingMaxspeedRebuildsEverythingAndSelectsFirstGear) {
  car->SetTorqueCurves();
  car->currentGear = 3;
  car->maxspeed = 180.0f;
  car->SetTorqueCurves();
  // 1.1 × 180 / 6 = 33; 180 × 0.85 / 6 = 25.5; first gear's peak at 33 / 5 = 6.6.
  EXPECT_NEAR(car->maxSpeedForGear[0], 33.0f, 1e-3f);
  EXPECT_NEAR(car->maxSpeedForGear[5], 198.0f, 1e-3f);
  EXPECT_NEAR(car->targetSpeedForGear[0], 25.5f, 1e-3f);
  EXPECT_NEAR(car->engineTorqueCurve[0][1].time, 6.6f, 1e-3f);
  EXPECT_EQ(car->currentGear, 0);
  EXPECT_EQ(car->orgMaxSpeed, 180.0f);
  // Unchanged inputs leave the gear alone.
  car->currentGear = 2;
  car->SetTorqueCurves();
  EXPECT_EQ(car->currentGear, 2);
}

TEST_F(Curves, GearCountOfZeroIsReportedAndMadeOne) {
  car->totalGears = 0;
  car->SetTorqueCurves();
  EXPECT_TRUE(engine::log_contains("You are trying to set your vehicle gear to 0 or below! Why you trying to do this???",
                                   engine::LogLevel::Error));
  EXPECT_EQ(car->totalGears, 1);
  EXPECT_EQ(car->maxSpeedForGear.size(), 1u);
  EXPECT_TRUE(car->targetSpeedForGear.empty());
  EXPECT_EQ(car->engineTorqueCurve.size(), 6u);  // no rebuild in that step: creation's curves stay
  car->SetTorqueCurves();
  EXPECT_EQ(car->engineTorqueCurve.size(), 1u);  // the next step builds the one gear's curve
}

TEST_F(Curves, SingleGearCarNeitherShiftsNorReadsPastItsTable) {
  VKTSettings::Instance().useAutomaticGear = true;
  car->totalGears = 1;
  car->SetTorqueCurves();
  car->speed = 500.0f;
  car->Gearbox();
  EXPECT_FALSE(car->changingGear);
  // A gear count cut to nothing under a car in fourth: for that step the box is left with no
  // shift speeds at all, and a standing car starts no shift down through them.
  car->totalGears = 6;
  car->SetTorqueCurves();
  car->currentGear = 3;
  car->totalGears = 0;
  car->SetTorqueCurves();
  ASSERT_TRUE(car->targetSpeedForGear.empty());
  car->speed = 0.0f;
  car->Gearbox();
  EXPECT_FALSE(car->changingGear);
  EXPECT_EQ(car->currentGear, 3);
  car->totalGears = 1;
  car->SetTorqueCurves();
  // Its clutch closes against its top speed: at standstill with full throttle it slips by
  // clutchInertia, as a many-geared car does.
  car->launched = 1.0f;
  car->gasInput = 1.0f;
  car->speed = 0.0f;
  for (int i = 0; i < 200; ++i) car->Clutch();
  EXPECT_NEAR(car->clutchInput, 0.25f, 1e-3f);
}

// The gearbox reads the shift speeds of the gear engaged; each of these changes under a car in
// third at 50 km/h (down at 0.7 × 62.33 = 43.6 km/h by the default tables) must reach it in the
// next step: the tables filled again for a new top speed, shift speeds set by hand, a new gear.
TEST_F(Curves, TheGearboxFollowsWhatChangesTheShiftSpeedsOfTheGearEngaged) {
  VKTSettings::Instance().useAutomaticGear = true;
  struct Case {
    const char* what;
    bool byHand;  // autoGenerateTargetSpeedsForChangingGear off
    std::function<void(VKT_CarControllerV3&)> change;
  } cases[] = {
      // 0.7 × 300 × 0.85 × 2 / 6 = 59.5 km/h.
      {"a new top speed", false, [](VKT_CarControllerV3& c) { c.maxspeed = 300.0f; }},
      {"a new threshold", false, [](VKT_CarControllerV3& c) { c.gearShiftingThreshold = 1.0f; }},
      {"a shift speed set by hand", true, [](VKT_CarControllerV3& c) { c.targetSpeedForGear[1] = 80.0f; }},
      // Fourth: down below 0.7 × 93.5 = 65.45 km/h.
      {"a gear up", false, [](VKT_CarControllerV3& c) { c.currentGear = 3; }},
  };
  for (const Case& k : cases) {
    car->stop_all_routines();
    car->autoGenerateGearCurves = false;  // a rebuild of the curves would select first gear
    car->autoGenerateTargetSpeedsForChangingGear = true;
    car->maxspeed = 220.0f;
    car->gearShiftingThreshold = 0.85f;
    car->SetTorqueCurves();
    car->autoGenerateTargetSpeedsForChangingGear = !k.byHand;
    car->SetTorqueCurves();
    car->currentGear = 2;
    car->changingGear = false;
    car->direction = 1;
    car->speed = 50.0f;
    car->Gearbox();
    ASSERT_FALSE(car->changingGear) << k.what;
    k.change(*car);
    car->SetTorqueCurves();
    car->Gearbox();
    EXPECT_TRUE(car->changingGear) << k.what;
  }
}

TEST_F(Curves, ClutchAtStandstillAndInNeutral) {
  car->SetTorqueCurves();
  car->gasInput = 1.0f;
  // Not launched yet: the target 1 / speed is infinite at a standstill, the clutch opens fully.
  car->launched = 0.0f;
  car->Clutch();
  EXPECT_EQ(car->clutchInput, 1.0f);
  // Launched with full throttle at standstill: s = clutchInertia × (1 - 0) = 0.25, target
  // 1 + (0.25 - 1) × 1 = 0.25; the clutch gets there at 5 × step per step.
  car->launched = 1.0f;
  for (int i = 0; i < 200; ++i) car->Clutch();
  EXPECT_NEAR(car->clutchInput, 0.25f, 1e-3f);
  // Throttle released: target 1, open.
  car->gasInput = 0.0f;
  for (int i = 0; i < 200; ++i) car->Clutch();
  EXPECT_NEAR(car->clutchInput, 1.0f, 1e-3f);
  // Neutral holds it open whatever the throttle.
  car->gasInput = 1.0f;
  car->NGear = true;
  car->Clutch();
  EXPECT_EQ(car->clutchInput, 1.0f);
}

TEST_F(Curves, LaunchMeasureRisesWithThrottleAndFallsWithTime) {
  VKTSettings::Instance().controllerType = VKTSettings::ControllerType::Keyboard;
  const float dt = 1.0f / 60.0f;
  // Half throttle for 30 frames: 0.5 × 0.5 s.
  e.input().hold_axis("Vertical", 0.5f);
  for (int i = 0; i < 30; ++i) e.frame(dt);
  EXPECT_NEAR(car->launched, 0.25f, 1e-3f);
  // Below 0.1 throttle it falls by the frame time, to 0 and no further.
  e.input().hold_axis("Vertical", 0.05f);
  for (int i = 0; i < 6; ++i) e.frame(dt);
  EXPECT_NEAR(car->launched, 0.15f, 1e-3f);
  for (int i = 0; i < 30; ++i) e.frame(dt);
  EXPECT_EQ(car->launched, 0.0f);
  // Full throttle for 2 s: held at 1.
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < 120; ++i) e.frame(dt);
  EXPECT_EQ(car->launched, 1.0f);
}

TEST_F(Curves, FuelAndHeatRates) {
  // One second of 50 steps at 7000 rpm: fuel 7000 / 10000 × 0.1 = 0.07 l/s.
  car->engineRPM = 7000.0f;
  car->fuelTank = 10.0f;
  for (int i = 0; i < 50; ++i) car->Fuel();
  EXPECT_NEAR(car->fuelTank, 10.0f - 0.07f, 1e-4f);
  car->fuelTank = 0.001f;
  car->Fuel();
  EXPECT_EQ(car->fuelTank, 0.0f);

  // Heat per second at 7000 rpm: +0.7 × engineHeatRate, -0.1 × engineCoolRate always, and
  // -1 × engineCoolRate more above 60 degrees.
  struct Case {
    float from, expect_after_1s;
  } cases[] = {
      {15.0f, 15.6f},    // below the threshold: +0.7 - 0.1
      {70.0f, 69.6f},    // above: +0.7 - 1 - 0.1
      {119.9f, 119.5f},  // the same, from near the top
      {15.0f, 15.6f},
  };
  for (const Case& c : cases) {
    car->engineHeat = c.from;
    for (int i = 0; i < 50; ++i) car->EngineHeat();
    EXPECT_NEAR(car->engineHeat, c.expect_after_1s, 1e-3f) << c.from;
  }
  // Never below 15 or above 120.
  car->engineRPM = 0.0f;
  car->engineHeat = 15.0f;
  car->EngineHeat();
  EXPECT_EQ(car->engineHeat, 15.0f);
  car->engineRPM = 1e6f;
  car->engineHeat = 119.0f;
  car->EngineHeat();
  EXPECT_EQ(car->engineHeat, 120.0f);
}

TEST_F(Curves, BoostReserveIsUsedFromEightyPercentThrottleAndRefillsAfterThreeSeconds) {
  car->useNOS = true;
  car->boostInput = 2.5f;  // the boost key held
  car->gasInput = 1.0f;
  // One second of 50 steps of boost: 25 of the reserve.
  for (int i = 0; i < 50; ++i) car->NOS();
  EXPECT_NEAR(car->NoS, 75.0f, 1e-3f);
  EXPECT_EQ(car->NoSRegenerateTime, 0.0f);
  // Between half and 80 % throttle the boost acts but the reserve is kept; that time counts
  // toward the refill delay.
  car->gasInput = 0.7f;
  EXPECT_FLOAT_EQ(car->_boostInput(), 2.5f);
  for (int i = 0; i < 50; ++i) car->NOS();
  EXPECT_NEAR(car->NoS, 75.0f, 1e-3f);
  // Released: nothing comes back before 3 s without boost ...
  car->boostInput = 1.0f;
  car->gasInput = 1.0f;
  for (int i = 0; i < 90; ++i) car->NOS();
  EXPECT_NEAR(car->NoSRegenerateTime, 2.8f, 1e-3f);
  EXPECT_NEAR(car->NoS, 75.0f, 1e-3f);
  // ... then 25 / 1.5 per second: about 49.5 steps of the next 60 refill, 16.5 in all.
  for (int i = 0; i < 60; ++i) car->NOS();
  EXPECT_NEAR(car->NoS, 75.0f + 16.5f, 0.25f);
  // At 5 or less the held key neither boosts nor uses the reserve (just used up: no refill yet).
  car->NoS = 5.0f;
  car->NoSRegenerateTime = 0.0f;
  car->boostInput = 2.5f;
  for (int i = 0; i < 10; ++i) car->NOS();
  EXPECT_FLOAT_EQ(car->_boostInput(), 1.0f);
  EXPECT_FLOAT_EQ(car->NoS, 5.0f);
}

TEST_F(Curves, TurboPressureFollowsThrottleAndRevsToTheTenthPower) {
  // One step from no pressure: a fifth (10 × step) of the way to
  // p = clamp(30 × gas^10 + 30 × (rpm / 7000)^10, 0, 30).
  struct Case {
    float gas, rpm, expect;
  } cases[] = {
      {1.0f, 0.0f, 6.0f},                                  // p = 30
      {0.0f, 7000.0f, 6.0f},                               // p = 30
      {1.0f, 7000.0f, 6.0f},                               // 60, held at 30
      {0.5f, 3500.0f, 0.2f * 60.0f / 1024.0f},             // 2 × 30 / 1024
      {0.9f, 0.0f, 0.2f * 30.0f * std::pow(0.9f, 10.0f)},  // 10.46
  };
  car->useTurbo = true;
  for (const Case& c : cases) {
    car->turboBoost = 0.0f;
    car->gasInput = c.gas;
    car->engineRPM = c.rpm;
    car->Turbo();
    EXPECT_NEAR(car->turboBoost, c.expect, 1e-3f) << c.gas << " " << c.rpm;
  }
}

TEST_F(Curves, RevLimiterCutsAtTheTopAndReleasesBelow95Percent) {
  struct Case {
    float rpm;
    bool before, after;
  } cases[] = {{7000, false, true}, {6800, true, true}, {6649, true, false}, {6800, false, false}};
  for (const Case& c : cases) {
    car->engineRPM = c.rpm;
    car->cutGas = c.before;
    car->RevLimiter();
    EXPECT_EQ(car->cutGas, c.after) << c.rpm;
  }
}

TEST_F(Curves, ChangeGearSelectsAfterTheDelayAndIsStartableByName) {
  VKTSettings::Instance().useTelemetry = true;
  VKTSettings::Instance().useAutomaticGear = false;  // or it would leave reverse with the brake released
  car->SetTorqueCurves();
  car->start_routine("ChangeGear", -1);
  EXPECT_TRUE(car->changingGear);
  EXPECT_TRUE(engine::log_contains("Shifted to: -1", engine::LogLevel::Info));
  // 0.35 s at 60 frames per second: still changing after 20 frames, done after 22.
  for (int i = 0; i < 20; ++i) e.frame(1.0f / 60.0f);
  EXPECT_TRUE(car->changingGear);
  EXPECT_EQ(car->direction, 1);
  for (int i = 0; i < 2; ++i) e.frame(1.0f / 60.0f);
  EXPECT_FALSE(car->changingGear);
  EXPECT_EQ(car->direction, -1);
  EXPECT_EQ(car->currentGear, 0);
  // A change that ends while neutral is held leaves the car in neutral.
  car->NGear = true;
  car->start_routine(car->ChangeGear(2));
  for (int i = 0; i < 30; ++i) e.frame(1.0f / 60.0f);
  EXPECT_EQ(car->currentGear, 2);
  EXPECT_EQ(car->direction, 0);
  // A gear the box lacks: the log names the one asked for, the box takes its top gear.
  car->NGear = false;
  car->start_routine("ChangeGear", 9);
  EXPECT_TRUE(engine::log_contains("Shifted to: 9", engine::LogLevel::Info));
  for (int i = 0; i < 30; ++i) e.frame(1.0f / 60.0f);
  EXPECT_EQ(car->currentGear, 5);
  EXPECT_EQ(car->direction, 1);
}

// --- on the test track, through the physics wheels -------------------------------------------

using Driven = TrackCar;

TEST_F(Driven, ShiftsUpAt28AndDownBelow22WithTheDefaultTables) {
  car->maxspeed = 220.0f;  // the default tables: first shift 0.9 × 31.17 = 28.05 km/h
  car->totalGears = 6;
  step();
  e.input().hold_axis("Vertical", 1.0f);
  float up_at = -1.0f;
  for (int i = 0; i < 1000 && up_at < 0; ++i) {
    step();
    if (car->changingGear && car->currentGear == 0) up_at = car->speed;
  }
  ASSERT_GT(up_at, 0.0f) << "never shifted";
  EXPECT_GE(up_at, 28.05f);
  EXPECT_LT(up_at, 29.0f);  // the step in which 28.05 was passed
  run(1.0f);
  ASSERT_EQ(car->currentGear, 1);
  ASSERT_FALSE(car->changingGear);
  // Brake gently: back to first below 0.7 × 31.17 = 21.82 km/h.
  e.input().hold_axis("Vertical", -0.3f);
  float down_at = -1.0f;
  for (int i = 0; i < 3000 && down_at < 0; ++i) {
    step();
    if (car->changingGear && car->currentGear == 1) down_at = car->speed;
  }
  ASSERT_GT(down_at, 0.0f) << "never shifted down";
  EXPECT_LT(down_at, 21.82f);
  EXPECT_GT(down_at, 21.0f);
}

TEST_F(Driven, BrakeHeldAtAStandstillEngagesReverseOnlyWithAutoReverse) {
  struct Case {
    bool autoReverse;
    int direction_after_brake;
  } cases[] = {{true, -1}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoReverse ? "auto-reverse" : "no auto-reverse");
    VKTSettings::Instance().autoReverse = c.autoReverse;
    car->direction = 1;
    car->rigid->set_velocity({0, 0, 0});
    run(0.5f);
    e.input().hold_axis("Vertical", -1.0f);
    // Within the shift delay (0.35 s) the box is still in first, whatever comes next.
    run(0.2f);
    EXPECT_EQ(car->direction, 1);
    EXPECT_EQ(car->changingGear, c.autoReverse);
    run(0.3f);
    EXPECT_EQ(car->direction, c.direction_after_brake);
    EXPECT_EQ(car->currentGear, 0);
    if (c.autoReverse) {
      // The brake pedal now drives backwards, the throttle pedal brakes.
      EXPECT_FLOAT_EQ(car->_gasInput(), 1.0f);
      EXPECT_FLOAT_EQ(car->_brakeInput(), 0.0f);
    } else {
      EXPECT_LT(car->speed, 1.0f);  // held on the brake
    }
    // Pedals released before the car rolls back faster than 1 m/s: first gear again.
    e.input().hold_axis("Vertical", 0.0f);
    run(0.5f);
    EXPECT_EQ(car->direction, 1);
    EXPECT_FALSE(car->changingGear);
  }
}
