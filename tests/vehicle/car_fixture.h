#pragma once
// Shared fixtures of the vehicle tests: the settings asset restored after each test, a bare
// controller (no body, no wheels) for the arithmetic, and the default car on the test track for
// what needs real physics wheels.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "scenes/test_track.h"
#include "vehicle/car_controller.h"
#include "vkt/settings.h"

struct SettingsGuard : ::testing::Test {
  VKTSettings saved = VKTSettings::Instance();
  void TearDown() override { VKTSettings::Instance() = saved; }
};

// A controller on an object of its own: no rigid body, no wheels. Its engine runs.
struct BareCar : SettingsGuard {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    car = &e.create_object("Bare").add_component<VKT_CarControllerV3>();
    car->engineRunning = true;
    car->fuelInput = 1.0f;
  }
};

// The test track with its player car (vehicle 1), one physics step per frame.
struct TrackCar : SettingsGuard {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
    build_test_track(e);
    car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) e.frame(e.time().fixed_delta_time);
  }
  void run(float seconds) { step(static_cast<int>(seconds / e.time().fixed_delta_time + 0.5f)); }
};
