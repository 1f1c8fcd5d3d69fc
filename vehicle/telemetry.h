#pragma once
// Telemetry of the player's car: live plots (a key toggles them, off by default) and, with
// `--telemetry FILE.csv`, one row per physics step for plotting elsewhere.
//
// Channels, in the CSV's column order (units in the header):
//   t_s            game time at the end of the step
//   speed_kmh      the controller's speed
//   rpm            engine speed (the smoothed one the dashboard shows)
//   torque_Nm      the motor torque the wheels were given this step, the largest of the four in
//                  size, sign dropped: engineTorque × the gear's torque curve at the wheel's
//                  speed × throttle × (1 - clutch) × boost, less what a crash costs and what
//                  traction control trims (vkt/wheel_collider.h); what a driven wheel gets
//   gear           1.. forward, 0 neutral, -1 reverse
//   throttle, brake, steer, handbrake   the effective driver inputs (steer -1..1, positive right)
//   <w>_slip, <w>_side, <w>_load_N      per wheel (fl, fr, rl, rr): forward slip ratio, sideways
//                  slip, suspension load; 0 while the wheel is off the ground
//
// Sampled after each physics step (the Bullet step and its callbacks), so a row is the state the
// step left. A sample only reads what the car and its wheels already hold: which car is the
// player's is checked once a frame, and its four physics wheels are taken when it is found, not
// looked up per step. A step builds its CSV row in the file's ring (no copy) and, while the
// overlay shows, one record of the plotted channels in the overlay's ring, which every plot
// reads when it is drawn: a step does not touch the plots. The overlay, made when it is first
// shown, adds the torque curve of the current gear with the operating point on it (set once a
// frame from the newest step), frame time and the physics share of the frame (the engine's
// FrameTiming).

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/input/input.h"
#include "engine/physics/wheel.h"
#include "engine/platform/batch_file.h"
#include "engine/time/routine.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"

struct TelemetrySample {
  double t_s = 0;
  float speed_kmh = 0, rpm = 0, torque_Nm = 0;
  int gear = 0;
  float throttle = 0, brake = 0, steer = 0, handbrake = 0;
  std::array<float, 4> slip{}, side{}, load_N{};  // fl, fr, rl, rr
};

// The car's four physics wheels, fl, fr, rl, rr (empty where the car has none).
using TelemetryWheels = std::array<engine::Ref<engine::PhysicsWheel>, 4>;
TelemetryWheels telemetry_wheels(const VKT_CarControllerV3& car);

// The car's state now, as the channels above define it.
void sample_car(const VKT_CarControllerV3& car, const TelemetryWheels& wheels, double t_s, TelemetrySample& out);

// Rows of samples in a CSV file. A row is formatted and written on the file's own thread (see
// engine/platform/batch_file.h): the step only copies the sample into the file's ring.
class TelemetryCsv {
 public:
  // Creates or truncates the file and writes the header. False with the reason in error.
  bool open(const std::string& path, std::string& error);
  // The next row, appended in place (no copy of the sample): filled, then ended. Only while
  // is_open().
  TelemetrySample& begin_row() { return file_.begin_append(); }
  void end_row() { file_.end_append(); }
  // Writes what is left. False when a write failed (the file is incomplete).
  bool close();
  bool is_open() const { return file_.is_open(); }
  long rows() const { return static_cast<long>(file_.appended()); }
  // How often a step had to wait for the writer (a disk slower than the steps).
  std::uint64_t waits() const { return file_.waits(); }
  static const char* header();
  // One row, as the file holds it.
  static void format(const TelemetrySample& s, std::string& out);

 private:
  engine::BatchFile<TelemetrySample> file_;
};

class CarTelemetry : public engine::Behaviour {
 public:
  static constexpr float kHistorySeconds = 6.0f;  // what the plots show

  // With a path, every physics step is recorded there from creation on, while the component is
  // enabled and its object active.
  explicit CarTelemetry(std::string csv = {}) : csv_path(std::move(csv)) {}

  engine::Key toggle_key = engine::Key::F3;
  const std::string csv_path;

  bool overlay_visible() const { return overlay_visible_; }
  void set_overlay_visible(bool on);
  const std::string& csv_error() const { return csv_error_; }
  long rows_written() const { return csv_.rows(); }

  void on_create() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void on_frame() override;

 private:
  // Runs while the component is enabled (started again when it is enabled again).
  engine::Routine AfterEachStep();
  // The player's car and its wheels, found again when the car went, was switched off or is no
  // longer the player's.
  VKT_CarControllerV3* bind();
  void watch_frames(bool on);
  void build_overlay();
  // The step's record of the plotted channels.
  void plot(const TelemetrySample& s);
  // Once a frame while the overlay shows.
  void refresh_overlay(const VKT_CarControllerV3* c);
  void refresh_curve(const VKT_CarControllerV3& c, engine::Plot& torque);

  engine::Ref<VKT_CarControllerV3> car_;
  TelemetryWheels wheels_;
  TelemetryCsv csv_;
  std::string csv_error_;
  engine::RoutineHandle steps_routine_;
  TelemetrySample sample_;  // a step's sample when there is no CSV row to build it in
  bool overlay_visible_ = false;
  bool watching_frames_ = false;  // counted in the engine's FrameTiming
  engine::Ref<engine::SceneObject> overlay_;
  // The overlay's history: one record of the plotted channels a physics step, and the frame and
  // physics times one a frame; made with the overlay and shared with its plots.
  std::shared_ptr<engine::PlotRing> steps_, frames_;
  engine::Ref<engine::Plot> torque_, speed_;
  std::uint64_t marked_ = 0;  // the step record the torque plot's marker shows (steps_->pushed())
  int curve_gear_ = -99;
  float curve_max_ = 1.0f;
  int speed_unit_revision_ = -1;  // the speed unit the speed plot reads in
};
