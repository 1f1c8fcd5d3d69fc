// Values read back from the store are held to the limits of the controls that write them: a
// value past them reads as the default, with one log line however often it is read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/render/particles.h"
#include "garage/color_changer.h"
#include "garage/load_stats.h"
#include "garage/number_plate.h"
#include "scenes/car_factory.h"
#include "vkt/wheel_collider.h"

namespace {

// Counts the errors logged since the last clear_log, so each case has to clear the log first.
// Quiet mode does not stop lines from being recorded.
std::size_t error_count() {
  std::size_t n = 0;
  for (const auto& l : engine::log_lines()) n += l.level == engine::LogLevel::Error;
  return n;
}

TEST(StoredLimits, TuningPastTheSlidersReadsAsTheCarsOwnValue) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // NaN marks rows that expect the car's own travel. It never compares equal to anything, itself
  // included, so the check below uses isnan.
  const float kOwn = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* suffix;
    float stored;
    float loaded;  // what the front-left (camber) or rear-left (travel) wheel gets; NaN: its own
    bool logged;
  } cases[] = {
      {"_FrontCamber", 4.0f, 4.0f, false},
      {"_FrontCamber", -10.0f, -10.0f, false},
      {"_FrontCamber", 10.5f, 0.0f, true},
      {"_FrontCamber", -inf, 0.0f, true},
      {"_FrontCamber", std::numeric_limits<float>::quiet_NaN(), 0.0f, true},
      {"_RearSuspensionsDistance", 0.3f, 0.3f, false},
      {"_RearSuspensionsDistance", 0.0f, 0.05f, false},  // 0 or less: the smallest travel
      {"_RearSuspensionsDistance", inf, kOwn, true},
      {"_RearSuspensionsDistance", 3.4e38f, kOwn, true},
      {"_RearSuspensionsDistance", 0.51f, kOwn, true},
      {"_RearSuspensionsDistance", 0.01f, kOwn, true},
  };
  // Camber is accepted at -10 and refused at 10.5. Travel has a gap at the low end: 0 is raised to
  // 0.05, but 0.01 is positive and too small, so it is refused and the car keeps its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.stored));
    engine::Engine e;
    engine::set_log_quiet(true);
    engine::clear_log();
    auto& obj = engine::spawn(vehicle_template(1), {0, 1, 0}, engine::Quat{1, 0, 0, 0});
    obj.set_tag("Player");
    e.frame(1.0f / 60);
    auto& car = *obj.get_component<VKT_CarControllerV3>();
    // Taken before the load, which may overwrite it.
    const float own_travel = car.RearLeftWheelCollider->WheelCollider()->suspension_distance;
    // A known starting camber gives the refused rows a definite result to expect, 0.
    car.FrontLeftWheelCollider->camber = 0.0f;
    e.prefs().set_float(obj.name() + c.suffix, c.stored);
    // Three loads of the same bad value must still leave a single error line.
    for (int i = 0; i < 3; ++i) LoadStats::LoadStatsTuning(&car);
    const bool camber = std::string(c.suffix) == "_FrontCamber";
    const float got = camber ? car.FrontLeftWheelCollider->camber
                             : car.RearLeftWheelCollider->WheelCollider()->suspension_distance;
    EXPECT_FLOAT_EQ(got, std::isnan(c.loaded) ? own_travel : c.loaded);
    EXPECT_EQ(error_count(), c.logged ? 1u : 0u);
  }
}

TEST(StoredLimits, APlateLongerThanTheFieldReadsEmpty) {
  struct Case {
    std::string stored;
    std::string shown;
  } cases[] = {
      {"DT-2026", "DT-2026"},
      {"\xC3\x84" "BCDEFGHIJ", "\xC3\x84" "BCDEFGHIJ"},  // ten characters, eleven bytes
      {"ABCDEFGHIJK", ""},
      {std::string(1'000'000, 'W'), ""},
  };
  // The limit counts characters, not bytes: the accented plate has ten characters in eleven bytes
  // and passes, eleven plain letters do not. Failure messages print the size because one of the
  // plates is a million characters long.
  for (const auto& c : cases) {
    engine::Engine e;
    engine::set_log_quiet(true);
    engine::clear_log();
    e.prefs().set_string("LicensePlate", c.stored);
    auto& plate = e.create_object("PlateFront");
    plate.set_tag("PlateFront");
    auto& text = plate.add_component<engine::Text3D>();
    e.create_object("NumberPlate").add_component<NumberPlate>();
    // Five frames mean five reads, and a refused plate may log only once across them.
    for (int i = 0; i < 5; ++i) e.frame(1.0f / 60);  // scene 0 reads the plate every frame
    EXPECT_EQ(text.text, c.shown) << c.stored.size();
    EXPECT_EQ(error_count(), c.shown.empty() ? 1u : 0u) << c.stored.size();
  }
}

TEST(StoredLimits, AnUnknownColourCodeReadsAsTheCarsOwnPaint) {
  engine::Engine e;
  engine::set_log_quiet(true);
  engine::clear_log();
  e.prefs().set_int("vehicle3color", 99);
  e.prefs().set_int("vehicle3wheels", -1);
  // The highest glass code is 3, so 4 is the first one past it.
  e.prefs().set_int("vehicle3window", 4);
  auto body = engine::Material::make("b", {0.5f, 0.5f, 0.5f, 1});
  auto& o = e.create_object("ColorChanger3");
  o.set_active(false);
  ColorChanger* c = add_color_changer(o, 3);
  c->vehmat = body;
  o.set_active(true);
  EXPECT_EQ(body->color, (engine::Vec4{0.5f, 0.5f, 0.5f, 1}));
  // One error for each of the three codes. Only the body has a material here, so the wheel and
  // glass codes are checked even with nothing to paint.
  EXPECT_EQ(error_count(), 3u);
}

}  // namespace
