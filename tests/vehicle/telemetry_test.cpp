// Telemetry: the CSV's channels are the car's own state step by step, and the overlay's plots
// show the same values.

#include "vehicle/telemetry.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "car_fixture.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "vkt/units.h"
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

// Undoes a test's choice of speed unit (the choice is process-wide).
struct KmhAfter {
  ~KmhAfter() { units::set_speed_unit(units::Speed::Kmh); }
};

// Recording and showing at once, steering left and right at full throttle for longer than the
// plots keep: every plot's series holds the last seconds of its channel, oldest first, as the
// file has them (to the file's decimals).
TEST_F(TelemetryTest, ThePlotsShowTheFilesLastSeconds) {
  KmhAfter restore;
  const std::string path = "/tmp/dt-telemetry-plots-" + std::to_string(getpid()) + ".csv";
  auto& rec = e.create_object("Telemetry").add_component<CarTelemetry>(path);
  ASSERT_TRUE(rec.csv_error().empty()) << rec.csv_error();
  rec.set_overlay_visible(true);
  e.input().hold_axis("Vertical", 1.0f);
  const int steps = 400;  // 8 s: more than the 6 s kept
  for (int i = 0; i < steps; ++i) {
    e.input().hold_axis("Horizontal", (i / 60) % 2 ? 0.7f : -0.7f);
    step();
  }
  const auto kept = static_cast<std::size_t>(CarTelemetry::kHistorySeconds / e.time().fixed_delta_time + 0.5f);
  struct Column {
    const char* plot;
    std::size_t series;
    const char* column;
    float tolerance;  // half the file's last decimal, and a little
  };
  const Column columns[] = {
      {"TelemetryRpm", 0, "rpm", 0.051f},          {"TelemetryTorque", 0, "torque_Nm", 0.0051f},
      {"TelemetrySpeed", 0, "speed_kmh", 0.00051f}, {"TelemetryGear", 0, "gear", 0.0f},
      {"TelemetryInputs", 0, "throttle", 0.00051f}, {"TelemetryInputs", 1, "brake", 0.00051f},
      {"TelemetryInputs", 2, "steer", 0.00051f},    {"TelemetrySlip", 0, "fl_slip", 0.000051f},
      {"TelemetrySlip", 3, "rr_slip", 0.000051f},   {"TelemetrySide", 1, "fr_side", 0.000051f},
      {"TelemetrySide", 2, "rl_side", 0.000051f},   {"TelemetryLoad", 0, "fl_load_N", 0.051f},
      {"TelemetryLoad", 3, "rr_load_N", 0.051f},
  };
  std::vector<std::vector<float>> shown;
  for (const Column& c : columns) {
    const auto* plot = e.find(c.plot)->get_component<engine::Plot>();
    ASSERT_LT(c.series, plot->series.size()) << c.plot;
    const auto& sr = plot->series[c.series];
    ASSERT_EQ(sr.size(), kept) << c.plot << " " << c.column;
    shown.emplace_back();
    for (std::size_t i = 0; i < sr.size(); ++i) shown.back().push_back(sr.at(i));
  }
  // In mph the speed plot reads its whole history in mph, not only what comes after the change.
  units::set_speed_unit(units::Speed::Mph);
  step();  // the frame applies it; its step pushes one more record
  const auto* speed = e.find("TelemetrySpeed")->get_component<engine::Plot>();
  EXPECT_EQ(speed->unit, " mph");
  EXPECT_NEAR(speed->series[0].at(kept - 2), shown[2].back() / units::kKmPerMile, 0.001f);
  EXPECT_NEAR(speed->series[0].latest(), car->speed / units::kKmPerMile, 0.001f);
  e.destroy(rec.object());
  step();

  const auto rows = read_csv(path);
  std::remove(path.c_str());
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(steps) + 3);  // header, the steps, the two after
  const auto& head = rows[0];
  bool moved = false;
  for (std::size_t k = 0; k < std::size(columns); ++k) {
    const std::size_t col = std::find(head.begin(), head.end(), columns[k].column) - head.begin();
    ASSERT_LT(col, head.size()) << columns[k].column;
    for (std::size_t i = 0; i < kept; ++i) {
      const float file = std::stof(rows[static_cast<std::size_t>(steps) + 1 - kept + i][col]);
      ASSERT_NEAR(shown[k][i], file, columns[k].tolerance) << columns[k].column << ", record " << i;
      moved = moved || shown[k][i] != shown[k][0];
    }
  }
  EXPECT_TRUE(moved);  // the channels changed over the seconds shown: the order was tested
}

// Switched off, the recorder writes nothing; switched on again it goes on writing, a row a step
// (not two: a recorder disabled and enabled again runs its step once).
TEST_F(TelemetryTest, ARecorderSwitchedOffAndOnGoesOnWriting) {
  const std::string path = "/tmp/dt-telemetry-onoff-" + std::to_string(getpid()) + ".csv";
  auto& rec = e.create_object("Telemetry").add_component<CarTelemetry>(path);
  step(10);
  rec.object().set_active(false);
  step(5);
  rec.object().set_active(true);
  step(10);
  EXPECT_EQ(rec.rows_written(), 20);
  rec.set_enabled(false);
  step(5);
  rec.set_enabled(true);
  step(10);
  EXPECT_EQ(rec.rows_written(), 30);
  e.destroy(rec.object());
  step();
  const auto rows = read_csv(path);
  std::remove(path.c_str());
  ASSERT_EQ(rows.size(), 32u);  // the header, 30 steps and the step of the frame it went in
  for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_GT(std::stod(rows[i][0]), std::stod(rows[i - 1][0])) << i;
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

namespace {

// The row as printf writes it: the reference the file's own formatter is held to.
std::string printf_row(const TelemetrySample& s) {
  std::string want;
  char buf[512];
  auto add = [&](const char* f, double x) {
    std::snprintf(buf, sizeof buf, f, x);
    want += buf;
  };
  add("%.4f", s.t_s);
  add(",%.3f", s.speed_kmh);
  add(",%.1f", s.rpm);
  add(",%.2f", s.torque_Nm);
  want += "," + std::to_string(s.gear);
  for (float v : {s.throttle, s.brake, s.steer, s.handbrake}) add(",%.3f", v);
  for (float v : s.slip) add(",%.4f", v);
  for (float v : s.side) add(",%.4f", v);
  for (float v : s.load_N) add(",%.1f", v);
  return want + "\n";
}

// Every cell of many rows, each cell its own value: magnitudes from 1e-7 to 1e13 of either sign
// (short and long whole parts, fractions that need leading zeros, carries), and game times at
// and beside the halves of their last decimal, where a rounded product of a double could round
// the other way from printf, which rounds the exact value.
TEST(TelemetryCsvFormat, RowsReadAsPrintfWritesThemAcrossMagnitudes) {
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 11;  // 53 random bits
  };
  auto any_float = [&] {
    const double unit = static_cast<double>(next()) / 9007199254740992.0;  // 0..1
    const double magnitude = std::pow(10.0, static_cast<double>(next() % 21) - 7.0);
    return static_cast<float>((next() % 2 ? -1.0 : 1.0) * unit * magnitude);
  };
  std::vector<double> times = {0.03125, 0.09375, 1.00005, 12.34565, 99999999999.99995, 0.00005, 1e-9};
  for (int k = 0; k < 2000; ++k) {
    // (k + 0.5) / 10^4 and the doubles on either side of it.
    const double half = (static_cast<double>(next() % 100000000) + 0.5) / 1e4;
    for (double t : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) times.push_back(t);
  }
  double game_time = 0;
  for (int k = 0; k < 2000; ++k) times.push_back(game_time += 0.02);

  for (std::size_t i = 0; i < times.size(); ++i) {
    TelemetrySample s;
    s.t_s = times[i];
    s.speed_kmh = any_float();
    s.rpm = any_float();
    s.torque_Nm = any_float();
    s.gear = static_cast<int>(next() % 9) - 1;
    s.throttle = any_float();
    s.brake = any_float();
    s.steer = any_float();
    s.handbrake = any_float();
    for (auto* channel : {&s.slip, &s.side, &s.load_N})
      for (float& v : *channel) v = any_float();
    std::string row;
    TelemetryCsv::format(s, row);
    ASSERT_EQ(row, printf_row(s)) << "row " << i << ", t_s " << std::setprecision(17) << s.t_s;
  }
}

}  // namespace
