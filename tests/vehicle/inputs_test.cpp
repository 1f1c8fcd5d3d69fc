// The effective driver inputs and the keyboard writer.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "tests/vehicle/car_fixture.h"

namespace {
using Inputs = BareCar;
}

// Rows stand alone: each one writes the same six values before the two getters are read, so rows
// can be added or reordered. Fuel, the running engine and the semi-automatic flag are not in the
// table and stay as the fixture leaves them.
TEST_F(Inputs, EffectiveGasAndBrake) {
  struct Case {
    const char* what;
    bool automatic;
    int direction;
    float gas, brake;
    bool changing, cut;
    float expect_gas, expect_brake;
  } cases[] = {
      {"forward", true, 1, 0.7f, 0.2f, false, false, 0.7f, 0.2f},
      {"reverse swaps the pedals", true, -1, 0.7f, 0.2f, false, false, 0.2f, 0.7f},
      {"neutral keeps them", true, 0, 0.7f, 0.2f, false, false, 0.7f, 0.2f},
      {"manual box never swaps", false, -1, 0.7f, 0.2f, false, false, 0.7f, 0.2f},
      {"no throttle during a change", true, 1, 1.0f, 0.0f, true, false, 0.0f, 0.0f},
      {"no throttle during a change, manual", false, 1, 1.0f, 0.0f, true, false, 0.0f, 0.0f},
      {"limiter cuts throttle and brake", true, 1, 1.0f, 0.5f, false, true, 0.0f, 0.0f},
      {"limiter leaves a manual box's brake", false, 1, 1.0f, 0.5f, false, true, 0.0f, 0.5f},
      {"axis held down: gas -1 reads 0", true, 1, -1.0f, 1.0f, false, false, 0.0f, 1.0f},
      {"values past 1 are clamped", true, 1, 1.5f, 2.0f, false, false, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // The settings are one shared instance and the rows mix automatic and manual boxes, so the
    // flag is written again for each row.
    VKTSettings::Instance().useAutomaticGear = c.automatic;
    car->direction = c.direction;
    car->gasInput = c.gas;
    car->brakeInput = c.brake;
    car->changingGear = c.changing;
    car->cutGas = c.cut;
    EXPECT_FLOAT_EQ(car->_gasInput(), c.expect_gas) << c.what;
    EXPECT_FLOAT_EQ(car->_brakeInput(), c.expect_brake) << c.what;
  }
}

// An automatic box in direction -1 is the state that swaps the pedals in the table above. With the
// lever flag also set, gas stays 0.6, where the swap would give 0.1.
TEST_F(Inputs, SemiAutomaticLeverTurnsThePedalSwapOff) {
  VKTSettings::Instance().useAutomaticGear = true;
  car->semiAutomaticGear = true;
  car->direction = -1;
  car->gasInput = 0.6f;
  car->brakeInput = 0.1f;
  EXPECT_FLOAT_EQ(car->_gasInput(), 0.6f);
  EXPECT_FLOAT_EQ(car->_brakeInput(), 0.1f);
}

// The two limits differ at the edge: a reserve of exactly 5 gives no boost, while a throttle of
// exactly 0.5 does. The last two rows each fail one condition only, and 1 is the result without
// boost.
TEST_F(Inputs, BoostOnlyAboveFivePercentReserveAndHalfThrottle) {
  car->useNOS = true;
  car->boostInput = 2.5f;
  struct Case {
    float nos, gas, expect;
  } cases[] = {{100, 1, 2.5f}, {5.01f, 0.5f, 2.5f}, {5.0f, 1, 1.0f}, {100, 0.49f, 1.0f}};
  for (const Case& c : cases) {
    car->NoS = c.nos;
    car->gasInput = c.gas;
    EXPECT_FLOAT_EQ(car->_boostInput(), c.expect) << c.nos << " " << c.gas;
  }
  car->useNOS = false;
  car->NoS = 100;
  EXPECT_FLOAT_EQ(car->_boostInput(), 1.0f);
}

TEST_F(Inputs, EmptyTankStopsTheEngineAndItStaysOff) {
  car->gasInput = 1.0f;
  car->fuelTank = 0.0f;
  // Reading the throttle has a side effect: with the tank empty, this call itself stops the
  // engine. No frame or step runs in this test, so the checks of engineRunning must follow the
  // read.
  EXPECT_EQ(car->_gasInput(), 0.0f);
  EXPECT_FALSE(car->engineRunning);
  EXPECT_EQ(car->fuelInput, 0.0f);
  car->fuelTank = 30.0f;  // fuel alone does not start it
  EXPECT_EQ(car->_gasInput(), 0.0f);
  EXPECT_FALSE(car->engineRunning);
  // _fuelInput stops it as well.
  car->StartEngine(true);
  car->fuelTank = 0.0f;
  // Only _fuelInput is called since the restart, so the stop checked next cannot come from
  // _gasInput.
  EXPECT_EQ(car->_fuelInput(), 0.0f);
  EXPECT_FALSE(car->engineRunning);
}

// The correction is drift angle times factor, 0.3 × 2 = 0.6, added to the driver's 0.2. The first
// check relies on applyCounterSteering being on already, as the test only ever turns it off.
TEST_F(Inputs, CounterSteerFollowsTheDriftAngle) {
  car->steerInput = 0.2f;
  car->driftAngle = 0.3f;
  car->counterSteeringFactor = 2.0f;
  EXPECT_FLOAT_EQ(car->_steerInput(), 0.2f + 0.6f);
  car->applyCounterSteering = false;
  EXPECT_FLOAT_EQ(car->_steerInput(), 0.2f);
}

TEST_F(Inputs, KeyboardIndicatorsHeadlightsAndNeutral) {
  VKTSettings& s = VKTSettings::Instance();
  s.controllerType = VKTSettings::ControllerType::Keyboard;
  // A tap is two frames, one with the key down and one with it up, so that a second tap of the
  // same key starts from a released key.
  auto tap = [&](engine::Key k) {
    e.input().set_key(k, true);
    e.frame(1.0f / 60.0f);
    e.input().set_key(k, false);
    e.frame(1.0f / 60.0f);
  };
  using I = VKT_CarControllerV3::IndicatorsOn;
  tap(s.rightIndicatorKB);
  EXPECT_EQ(car->indicatorsOn, I::Right);
  tap(s.rightIndicatorKB);
  EXPECT_EQ(car->indicatorsOn, I::Off);
  tap(s.rightIndicatorKB);
  // Left is tapped while right is still on: it replaces right instead of switching the indicators
  // off, and the hazard key then overrides left in the same way.
  tap(s.leftIndicatorKB);
  EXPECT_EQ(car->indicatorsOn, I::Left);
  tap(s.hazardIndicatorKB);
  EXPECT_EQ(car->indicatorsOn, I::All);
  tap(s.lowBeamHeadlightsKB);
  EXPECT_TRUE(car->lowBeamHeadLightsOn);
  // High beam and neutral only while held.
  e.input().set_key(s.highBeamHeadlightsKB, true);
  e.input().set_key(s.NGear, true);
  e.frame(1.0f / 60.0f);
  EXPECT_TRUE(car->highBeamHeadLightsOn);
  EXPECT_TRUE(car->NGear);
  e.input().set_key(s.highBeamHeadlightsKB, false);
  e.input().set_key(s.NGear, false);
  e.frame(1.0f / 60.0f);
  EXPECT_FALSE(car->highBeamHeadLightsOn);
  EXPECT_FALSE(car->NGear);
  // The axis held fully down: gasInput -1, brakeInput 1.
  e.input().hold_axis(s.verticalInput, -1.0f);
  e.frame(1.0f / 60.0f);
  // The field keeps the sign of the axis; it is _gasInput that turns -1 into 0, as the table in
  // EffectiveGasAndBrake checks.
  EXPECT_EQ(car->gasInput, -1.0f);
  EXPECT_EQ(car->brakeInput, 1.0f);
}

TEST_F(Inputs, OnlyTheKeyboardWriterReadsKeys) {
  VKTSettings::Instance().controllerType = VKTSettings::ControllerType::Mobile;
  car->gasInput = 0.3f;
  e.input().hold_axis("Vertical", 1.0f);
  e.frame(1.0f / 60.0f);
  // The axis is held at 1, so a gasInput still at 0.3 shows that the keyboard writer did not run.
  EXPECT_EQ(car->gasInput, 0.3f);
  car->permanentGas = true;  // applied whatever the writer
  e.frame(1.0f / 60.0f);
  EXPECT_EQ(car->gasInput, 1.0f);
  // An external driver's values are left alone, even with control off.
  car->externalController = true;
  car->canControl = false;
  car->gasInput = 0.4f;
  e.frame(1.0f / 60.0f);
  // permanentGas is still on from the step above, yet 0.4 survives: an external controller takes
  // precedence over it as well as over canControl.
  EXPECT_EQ(car->gasInput, 0.4f);
  EXPECT_EQ(car->handbrakeInput, 0.0f);
}
