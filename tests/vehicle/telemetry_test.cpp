// Telemetry: the CSV's channels are the car's own state step by step, and the overlay's plots
// show the same values.

#include "vehicle/telemetry.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "car_fixture.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "vkt/wheel_collider.h"

namespace {

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

struct Seen {
  float speed, rpm, gear, rr_load, torque;
};

using TelemetryTest = TrackCar;

TEST_F(TelemetryTest, EveryRowIsTheStateTheStepLeft) {
  const std::string path = "/tmp/dt-telemetry-" + std::to_string(getpid()) + ".csv";
  auto& rec = e.create_object("Telemetry").add_component<CarTelemetry>(path);
  ASSERT_TRUE(rec.csv_error().empty()) << rec.csv_error();
  // Rest, then full throttle: the gears, revs and the squat onto the rear wheels all move.
  std::vector<Seen> seen;
  auto step_and_look = [&] {
    step();
    engine::WheelHit hit;
    const bool ground = car->RearRightWheelCollider->WheelCollider()->get_ground_hit(hit);
    // Vehicle 1 drives its rear pair: the torque is what the harder driven rear wheel got.
    const float torque = std::max(std::fabs(car->RearLeftWheelCollider->appliedMotorTorque()),
                                  std::fabs(car->RearRightWheelCollider->appliedMotorTorque()));
    seen.push_back({car->speed, car->engineRPM, car->direction == -1 ? -1.0f : static_cast<float>(car->currentGear + 1),
                    ground ? hit.force : 0.0f, torque});
  };
  for (int i = 0; i < 60; ++i) step_and_look();
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < 240; ++i) step_and_look();
  e.destroy(rec.object());
  step();  // the recorder closes its file when it goes

  const auto rows = read_csv(path);
  std::remove(path.c_str());
  // The header, a row per step (one step a frame here), and the step of the frame at whose end
  // the recorder went.
  ASSERT_EQ(rows.size(), seen.size() + 2);
  const auto& head = rows[0];
  ASSERT_EQ(head.size(), 21u);
  auto col = [&](const char* name) {
    for (std::size_t i = 0; i < head.size(); ++i)
      if (head[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  const std::size_t c_speed = col("speed_kmh"), c_rpm = col("rpm"), c_gear = col("gear"), c_load = col("rr_load_N"),
                    c_t = col("t_s"), c_torque = col("torque_Nm");
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& r = rows[i + 1];
    ASSERT_EQ(r.size(), head.size()) << "row " << i;
    EXPECT_NEAR(std::stof(r[c_speed]), seen[i].speed, 0.001f) << "row " << i;
    EXPECT_NEAR(std::stof(r[c_rpm]), seen[i].rpm, 0.06f) << "row " << i;
    // A gear change lands in the routine phase of the frame, after the step's row was written:
    // at a shift the row still holds the gear the step ran in, the one seen a frame earlier.
    const float gear = std::stof(r[c_gear]);
    EXPECT_TRUE(gear == seen[i].gear || (i > 0 && gear == seen[i - 1].gear)) << "row " << i << ": " << gear;
    EXPECT_NEAR(std::stof(r[c_load]), seen[i].rr_load, 0.06f) << "row " << i;
    EXPECT_NEAR(std::stof(r[c_torque]), seen[i].torque, 0.006f) << "row " << i;
    if (i > 0) {
      EXPECT_GT(std::stod(r[c_t]), std::stod(rows[i][c_t]));
    }
  }
  // Sense, not only sameness: at rest the four loads carry the car's weight, and full throttle
  // shifts up and passes 40 km/h in four seconds.
  const auto& rest = rows[60];
  float load = 0;
  for (const char* w : {"fl_load_N", "fr_load_N", "rl_load_N", "rr_load_N"}) load += std::stof(rest[col(w)]);
  const float weight = car->get_component<engine::RigidBody>()->mass() * 9.81f;
  EXPECT_NEAR(load, weight, weight * 0.03f);
  EXPECT_GT(std::stof(rows.back()[c_speed]), 40.0f);
  EXPECT_GE(std::stof(rows.back()[c_gear]), 2.0f);
  EXPECT_GT(std::stof(rows.back()[col("torque_Nm")]), 0.0f);
  EXPECT_EQ(std::stof(rows.back()[col("throttle")]), 1.0f);
}

TEST_F(TelemetryTest, TheOverlayIsOffUntilToggledAndPlotsTheLatestStep) {
  auto& rec = e.create_object("Telemetry").add_component<CarTelemetry>();
  step();
  engine::SceneObject* canvas = e.find("TelemetryCanvas");
  EXPECT_EQ(canvas, nullptr);  // inactive objects are not found
  e.input().set_key(rec.toggle_key, true);
  step();
  e.input().set_key(rec.toggle_key, false);
  EXPECT_TRUE(rec.overlay_visible());
  e.input().hold_axis("Vertical", 1.0f);
  step(120);
  engine::SceneObject* speed = e.find("TelemetrySpeed");
  ASSERT_NE(speed, nullptr);
  EXPECT_NEAR(speed->get_component<engine::Plot>()->series[0].latest(), car->speed, 0.001f);
  auto* torque = e.find("TelemetryTorque")->get_component<engine::Plot>();
  EXPECT_EQ(torque->curve.size(), 48u);
  EXPECT_GE(torque->marker_x, 0.0f);
  EXPECT_LE(torque->marker_x, 1.0f);
  // The physics plot shows the engine's measure of the frame, watched only while it shows.
  const auto* frame = e.find("TelemetryFrame")->get_component<engine::Plot>();
  EXPECT_EQ(frame->series[1].latest(), static_cast<float>(e.frame_timing().physics_seconds() * 1000.0));
  EXPECT_TRUE(e.frame_timing().watched());
  rec.set_overlay_visible(false);
  EXPECT_FALSE(e.frame_timing().watched());
  rec.set_overlay_visible(true);
  e.destroy(rec.object());
  step();
  EXPECT_FALSE(e.frame_timing().watched());
}

// A disk that takes nothing: the game goes on, and the log says the file is incomplete.
TEST_F(TelemetryTest, AFailedWriteIsLogged) {
  auto& rec = e.create_object("Telemetry").add_component<CarTelemetry>("/dev/full");
  ASSERT_TRUE(rec.csv_error().empty());
  e.input().hold_axis("Vertical", 1.0f);
  step(300);
  EXPECT_EQ(rec.rows_written(), 300);
  e.destroy(rec.object());
  step();
  EXPECT_TRUE(engine::log_contains("Telemetry: writing /dev/full failed; the file is incomplete", engine::LogLevel::Error));
}

}  // namespace

namespace {

// The row's cells are printf's "%.Nf" of each channel, including the cases a hand-made formatter
// gets wrong: ties (rounded to even, as printf does), negative zero and values that round to it,
// carries into a new digit, values too large for an integer, infinity and NaN.
TEST(TelemetryCsvFormat, CellsReadAsPrintfWritesThem) {
  const float cases[] = {0.0f,     -0.0f,  0.125f,   0.375f,  -0.125f, 2.5f,     -0.00004f, 0.99995f,
                         9.9996f,  1e-30f, 123456.7f, 1e20f,  -3e38f,  INFINITY, NAN,       -7.0625f};
  for (float v : cases) {
    TelemetrySample s;
    s.t_s = v;
    s.speed_kmh = s.rpm = s.torque_Nm = s.throttle = s.brake = s.steer = s.handbrake = v;
    s.slip.fill(v);
    s.side.fill(v);
    s.load_N.fill(v);
    s.gear = -1;
    std::string row;
    TelemetryCsv::format(s, row);
    // t_s %.4f, speed %.3f, rpm %.1f, torque %.2f, gear %d, the four inputs %.3f, slip and side
    // %.4f, loads %.1f.
    std::string want;
    char buf[128];
    auto add = [&](const char* f, double x) {
      std::snprintf(buf, sizeof buf, f, x);
      want += buf;
    };
    const double d = v;
    add("%.4f", d);
    add(",%.3f", d);
    add(",%.1f", d);
    add(",%.2f", d);
    want += ",-1";
    for (int i = 0; i < 4; ++i) add(",%.3f", d);
    for (int i = 0; i < 8; ++i) add(",%.4f", d);
    for (int i = 0; i < 4; ++i) add(",%.1f", d);
    want += "\n";
    EXPECT_EQ(row, want) << "value " << v;
  }
}

}  // namespace
