#include "vehicle/telemetry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"
#include "vkt/units.h"
#include "vkt/wheel_collider.h"

namespace {

float gear_channel(const VKT_CarControllerV3& c) {
  if (c.direction == -1) return -1;
  if (c.NGear || c.direction == 0) return 0;
  return static_cast<float>(c.currentGear + 1);
}

float curve_at(const VKT_CarControllerV3& c, float speed_kmh) {
  const auto gear = static_cast<std::size_t>(std::max(0, c.currentGear));
  if (gear >= c.engineTorqueCurve.size()) return 1.0f;
  return c.engineTorqueCurve[gear].evaluate(speed_kmh);
}

// Cells are written as printf's "%.Nf" writes them (digits, rounding, "-0.000"), at a fraction of
// its cost: the writer thread formats a row every physics step. A row is built in a buffer on the
// stack and appended to the block's text once; each column's number of decimals is a constant,
// so dividing by its power of ten is a multiplication.
//
// A float (decimals 0..4) times 10^decimals is exact in a double (24 + 14 bits < 53), so rounding
// that product to the nearest integer, ties to even (as printf rounds), gives printf's digits. A
// double's product is itself rounded, which can only matter when it lies within an ulp of a
// half: those, and what does not fit an integer (huge, infinite, NaN), go through to_chars with
// a precision, which is defined to print as printf does.
constexpr std::size_t kMaxCell = 64;                      // to_chars' room; a longer cell is left empty
constexpr std::size_t kMaxRow = 21 * (kMaxCell + 1) + 1;  // the cells, their commas and the newline
constexpr std::uint64_t kPow10[] = {1,           10,           100,           1000,           10000,
                                    100000,      1000000,      10000000,      100000000,      1000000000,
                                    10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000,
                                    1000000000000000};
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// x rounded to an integer, ties to even, for 0 <= x < 2^52: x + 2^52 has no fraction bits left,
// so the addition rounds it (in the default rounding mode, which printf follows too). The same
// as nearbyint, which is a library call on a machine without SSE4.1.
double round_to_even(double x) { return (x + 0x1p52) - 0x1p52; }

char* put_slow(char* out, double v, int decimals) {
  const auto r = std::to_chars(out, out + kMaxCell, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc{} ? r.ptr : out;
}

// n (< 10^15) in decimal.
char* put_whole(char* out, std::uint64_t n) {
  std::size_t len = 1;
  while (len < 15 && n >= kPow10[len]) ++len;
  char* p = out + len;
  for (; n >= 100; n /= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (n % 100), 2);
  }
  if (n >= 10)
    std::memcpy(p - 2, kPairs + 2 * n, 2);
  else
    p[-1] = static_cast<char>('0' + n);
  return out + len;
}

// n / 10^D with D digits after the point, "-" first when negative.
template <int D> char* put_scaled(char* out, bool negative, std::uint64_t n) {
  if (negative) *out++ = '-';
  out = put_whole(out, n / kPow10[D]);
  if constexpr (D > 0) {
    auto f = static_cast<unsigned>(n % kPow10[D]);
    *out++ = '.';
    char* p = out + D;
    if constexpr (D % 2 == 1) {
      *--p = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    for (int i = 0; i < D / 2; ++i, f /= 100) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * (f % 100), 2);
    }
    out += D;
  }
  return out;
}

template <int D> char* put_cell(char* out, float v) {
  const double scaled = std::fabs(static_cast<double>(v)) * static_cast<double>(kPow10[D]);
  if (!(scaled < 1e15)) return put_slow(out, static_cast<double>(v), D);
  return put_scaled<D>(out, std::signbit(v), static_cast<std::uint64_t>(round_to_even(scaled)));
}

template <int D> char* put_cell(char* out, double v) {
  const double scaled = std::fabs(v) * static_cast<double>(kPow10[D]);
  if (!(scaled < 1e15)) return put_slow(out, v, D);
  const auto whole = static_cast<std::uint64_t>(scaled);
  const double frac = scaled - static_cast<double>(whole);  // exact
  // The exact product is within half an ulp (<= scaled * 2^-53) of scaled: a margin of
  // scaled * 2^-50 leaves room.
  if (std::fabs(frac - 0.5) <= scaled * 0x1p-50) return put_slow(out, v, D);
  return put_scaled<D>(out, std::signbit(v), whole + (frac > 0.5 ? 1 : 0));
}

// A comma and the next cell.
template <int D> char* put_next(char* out, float v) {
  *out++ = ',';
  return put_cell<D>(out, v);
}

}  // namespace

TelemetryWheels telemetry_wheels(const VKT_CarControllerV3& c) {
  TelemetryWheels w;
  const engine::Ref<VKT_WheelCollider>* slots[4] = {&c.FrontLeftWheelCollider, &c.FrontRightWheelCollider,
                                                    &c.RearLeftWheelCollider, &c.RearRightWheelCollider};
  for (std::size_t i = 0; i < 4; ++i)
    if (const VKT_WheelCollider* wc = slots[i]->get()) w[i] = wc->WheelCollider();
  return w;
}

void sample_car(const VKT_CarControllerV3& c, const TelemetryWheels& wheels, double t_s, TelemetrySample& s) {
  s.t_s = t_s;
  s.speed_kmh = c.speed;
  s.rpm = c.engineRPM;
  s.gear = static_cast<int>(gear_channel(c));
  s.throttle = std::clamp(c.gasInput, 0.0f, 1.0f);
  s.brake = std::clamp(c.brakeInput, 0.0f, 1.0f);
  s.steer = c._steerInput();
  s.handbrake = std::clamp(c.handbrakeInput, 0.0f, 1.0f);
  float torque = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    float slip = 0.0f, side = 0.0f, load = 0.0f;
    if (const engine::PhysicsWheel* pw = wheels[i].get()) {
      torque = std::max(torque, std::fabs(pw->motor_torque));
      if (pw->is_grounded()) {
        const engine::WheelHit& hit = pw->ground_hit();
        slip = hit.forward_slip;
        side = hit.sideways_slip;
        load = hit.force;
      }
    }
    s.slip[i] = slip;  // each cell written once
    s.side[i] = side;
    s.load_N[i] = load;
  }
  s.torque_Nm = torque;
}

// --- the CSV file -----------------------------------------------------------------------------

const char* TelemetryCsv::header() {
  return "t_s,speed_kmh,rpm,torque_Nm,gear,throttle,brake,steer,handbrake,"
         "fl_slip,fr_slip,rl_slip,rr_slip,fl_side,fr_side,rl_side,rr_side,"
         "fl_load_N,fr_load_N,rl_load_N,rr_load_N\n";
}

bool TelemetryCsv::open(const std::string& path, std::string& error) {
  return file_.open(path, header(), &TelemetryCsv::format, error);
}

bool TelemetryCsv::close() {
  if (!file_.is_open()) return true;
  file_.close();
  return !file_.failed();
}

void TelemetryCsv::format(const TelemetrySample& s, std::string& out) {
  char row[kMaxRow];
  char* p = put_cell<4>(row, s.t_s);
  p = put_next<3>(p, s.speed_kmh);
  p = put_next<1>(p, s.rpm);
  p = put_next<2>(p, s.torque_Nm);
  *p++ = ',';
  p = std::to_chars(p, p + 16, s.gear).ptr;
  for (float v : {s.throttle, s.brake, s.steer, s.handbrake}) p = put_next<3>(p, v);
  for (float v : s.slip) p = put_next<4>(p, v);
  for (float v : s.side) p = put_next<4>(p, v);
  for (float v : s.load_N) p = put_next<1>(p, v);
  *p++ = '\n';
  out.append(row, p);
}

// --- the component ----------------------------------------------------------------------------

namespace {

// The channels of the overlay's step record, one float each.
enum StepChannel : std::size_t {
  kRpm,
  kSpeed,  // km/h, as sampled: the speed plot's scale shows it in the player's unit
  kGear,
  kTorque,
  kThrottle,
  kBrake,
  kSteer,
  kSlip,              // four: fl, fr, rl, rr
  kSide = kSlip + 4,  // four
  kLoad = kSide + 4,  // four
  kStepChannels = kLoad + 4,
};
enum FrameChannel : std::size_t { kFrameMs, kPhysicsMs, kFrameChannels };

// The tag test of every frame, without a call to compare strings.
bool tagged_player(const engine::SceneObject& o) {
  const std::string& tag = o.tag();
  return tag.size() == 6 && std::memcmp(tag.data(), "Player", 6) == 0;
}

}  // namespace

void CarTelemetry::on_create() {
  if (!csv_path.empty() && !csv_.open(csv_path, csv_error_)) engine::log_error("Telemetry: " + csv_error_);
}

// The step routine ends when the object is switched off (the engine stops its routines), so it is
// started with each enable rather than once at creation: a recorder switched off and on again
// goes on writing rows. It is stopped on disable too, so that it never runs twice.
void CarTelemetry::on_enable() {
  watch_frames(overlay_visible_);
  steps_routine_ = start_routine(AfterEachStep());
}

void CarTelemetry::on_disable() {
  watch_frames(false);
  stop_routine(steps_routine_);
  steps_routine_ = {};
}

void CarTelemetry::on_destroy() {
  const long rows = csv_.rows();
  const std::uint64_t waits = csv_.waits();
  if (!csv_.close()) engine::log_error("Telemetry: writing " + csv_path + " failed; the file is incomplete");
  if (waits > 0)
    engine::log_info("Telemetry: the game waited " + std::to_string(waits) + " times for " + csv_path +
                     " to be written (" + std::to_string(rows) + " rows, none lost)");
}

void CarTelemetry::watch_frames(bool on) {
  if (on == watching_frames_) return;
  watching_frames_ = on;
  auto& timing = engine::Engine::current().frame_timing();
  on ? timing.watch() : timing.unwatch();
}

VKT_CarControllerV3* CarTelemetry::bind() {
  VKT_CarControllerV3* c = car_.get();
  if (!c || !tagged_player(c->object()) || !c->object().active_in_hierarchy()) {
    c = nullptr;
    if (engine::SceneObject* p = engine::find_with_tag("Player")) c = p->get_component<VKT_CarControllerV3>();
    car_ = c;
    wheels_ = {};
  }
  // The wheels are taken with the car, and again while one is missing (not wired yet, or gone).
  if (c && !(wheels_[0] && wheels_[1] && wheels_[2] && wheels_[3])) wheels_ = telemetry_wheels(*c);
  return c;
}

engine::Routine CarTelemetry::AfterEachStep() {
  auto& e = engine::Engine::current();
  std::int64_t bound_in = -1;  // the frame in which the car was last looked for
  for (;;) {
    co_await engine::wait_physics_step();
    const bool csv = csv_.is_open();
    if (!csv && !overlay_visible_) continue;
    const VKT_CarControllerV3* c = car_.get();
    if (!c && bound_in != e.time().frame_count) {
      bound_in = e.time().frame_count;
      c = bind();
    }
    if (!c) continue;
    TelemetrySample& s = csv ? csv_.begin_row() : sample_;
    sample_car(*c, wheels_, e.time().time, s);
    if (csv) csv_.end_row();
    if (overlay_visible_) plot(s);
  }
}

void CarTelemetry::plot(const TelemetrySample& s) {
  float* r = steps_->push();
  r[kRpm] = s.rpm;
  r[kSpeed] = s.speed_kmh;
  r[kGear] = static_cast<float>(s.gear);
  r[kTorque] = s.torque_Nm;
  r[kThrottle] = s.throttle;
  r[kBrake] = s.brake;
  r[kSteer] = s.steer;
  for (std::size_t w = 0; w < 4; ++w) {  // stores, not three calls to copy 16 bytes
    r[kSlip + w] = s.slip[w];
    r[kSide + w] = s.side[w];
    r[kLoad + w] = s.load_N[w];
  }
}

void CarTelemetry::on_frame() {
  auto& e = engine::Engine::current();
  if (e.input().key_down(toggle_key)) set_overlay_visible(!overlay_visible_);
  if (!csv_.is_open() && !overlay_visible_) return;
  const VKT_CarControllerV3* c = bind();  // once a frame: the steps of the next frame read what it found
  if (overlay_visible_) refresh_overlay(c);
}

void CarTelemetry::refresh_overlay(const VKT_CarControllerV3* c) {
  auto& e = engine::Engine::current();
  float* f = frames_->push();
  f[kFrameMs] = e.time().unscaled_delta_time * 1000.0f;
  f[kPhysicsMs] = static_cast<float>(e.frame_timing().physics_seconds() * 1000.0);
  if (auto* p = speed_.get(); p && speed_unit_revision_ != units::speed_unit_revision()) {
    // The speed plot reads in the player's unit, its whole history with it.
    speed_unit_revision_ = units::speed_unit_revision();
    p->unit = std::string(" ") + units::speed_unit_label();
    p->hi = units::speed_in_unit(300.0f);
    for (auto& sr : p->series) sr.scale = units::speed_in_unit(1.0f);
  }
  // The torque plot's scale, curve and operating point follow the newest step: of several steps
  // in a frame only the last one's would show, and a frame without a step changes nothing.
  engine::Plot* p = torque_.get();
  if (!p || !c || steps_->pushed() == marked_) return;
  marked_ = steps_->pushed();
  refresh_curve(*c, *p);
  p->hi = std::max(1.0f, c->engineTorque * curve_max_ * c->boostInput);
  const float top = std::max(1.0f, c->maxspeed);
  p->marker_x = std::abs(steps_->latest(kSpeed)) / top;
  p->marker_y = steps_->latest(kTorque) / p->hi;
}

void CarTelemetry::set_overlay_visible(bool on) {
  overlay_visible_ = on;
  if (is_active_and_enabled()) watch_frames(on);
  if (on && !overlay_) build_overlay();  // a recorder that never shows it keeps none
  if (auto* o = overlay_.get()) o->set_active(on);
  if (!on) return;
  // The plots start afresh each time they are shown.
  steps_->clear();
  frames_->clear();
  marked_ = 0;
  curve_gear_ = -99;
}

void CarTelemetry::refresh_curve(const VKT_CarControllerV3& c, engine::Plot& p) {
  if (c.currentGear == curve_gear_) return;
  curve_gear_ = c.currentGear;
  constexpr int kPoints = 48;
  std::vector<float> raw(kPoints);
  curve_max_ = 0.0f;
  for (int i = 0; i < kPoints; ++i) {
    raw[static_cast<std::size_t>(i)] = curve_at(c, c.maxspeed * static_cast<float>(i) / (kPoints - 1));
    curve_max_ = std::max(curve_max_, raw[static_cast<std::size_t>(i)]);
  }
  if (curve_max_ <= 0.0f) curve_max_ = 1.0f;
  p.curve.resize(kPoints);
  for (int i = 0; i < kPoints; ++i)
    p.curve[static_cast<std::size_t>(i)] = raw[static_cast<std::size_t>(i)] * c.engineTorque;  // full throttle
}

void CarTelemetry::build_overlay() {
  auto& e = engine::Engine::current();
  auto& canvas = e.create_object("TelemetryCanvas", &object());
  canvas.add_component<engine::Canvas>().sort_order = 50;
  auto& root_place = canvas.add_component<engine::RectPlacement>();
  root_place.stretch();
  const auto capacity = static_cast<std::size_t>(kHistorySeconds / std::max(1e-3f, e.time().fixed_delta_time));
  steps_ = std::make_shared<engine::PlotRing>(kStepChannels, capacity);
  frames_ = std::make_shared<engine::PlotRing>(kFrameChannels, static_cast<std::size_t>(kHistorySeconds * 60.0f));
  int row = 0;
  auto plot = [&](const char* name, const char* title, const char* unit, float lo, float hi) -> engine::Plot& {
    auto& o = e.create_object(name, &canvas);
    // Below the HUD's top-left controls (pause, night, day, repair) and the speed-limit sign.
    o.add_component<engine::RectPlacement>().place({0, 0}, {16, 290.0f + 86.0f * static_cast<float>(row++)}, {460, 80});
    auto& p = o.add_component<engine::Plot>();
    p.title = title;
    p.unit = unit;
    p.lo = lo;
    p.hi = hi;
    return p;
  };
  const engine::Vec4 kYellow{1.0f, 0.78f, 0.2f, 1}, kRed{0.95f, 0.3f, 0.25f, 1}, kGreen{0.3f, 0.85f, 0.4f, 1},
      kBlue{0.35f, 0.6f, 1.0f, 1}, kWhite{0.9f, 0.9f, 0.92f, 1};
  const engine::Vec4 wheel_colours[4] = {kYellow, kGreen, kBlue, kRed};
  const char* wheel_names[4] = {"FL", "FR", "RL", "RR"};

  plot("TelemetryRpm", "ENGINE", " rpm", 0, 9000).add_series("", kYellow, steps_, kRpm);
  auto& torque = plot("TelemetryTorque", "TORQUE", " Nm", 0, 1);
  torque.add_series("", kRed, steps_, kTorque);
  torque_ = &torque;
  auto& speed = plot("TelemetrySpeed", "SPEED", " km/h", 0, 300);
  speed.add_series("", kWhite, steps_, kSpeed);
  speed_ = &speed;
  speed_unit_revision_ = -1;  // a new plot: read the unit again
  plot("TelemetryGear", "GEAR", "", -1, 8).add_series("", kBlue, steps_, kGear);
  auto& inputs = plot("TelemetryInputs", "INPUT", "", -1, 1);
  inputs.add_series("gas", kGreen, steps_, kThrottle);
  inputs.add_series("brake", kRed, steps_, kBrake);
  inputs.add_series("steer", kYellow, steps_, kSteer);
  auto& slip = plot("TelemetrySlip", "SLIP", "", -1, 1);
  auto& side = plot("TelemetrySide", "SIDE", "", -1, 1);
  auto& load = plot("TelemetryLoad", "LOAD", " N", 0, 12000);
  for (std::size_t w = 0; w < 4; ++w) {
    slip.add_series(wheel_names[w], wheel_colours[w], steps_, kSlip + w);
    side.add_series(wheel_names[w], wheel_colours[w], steps_, kSide + w);
    load.add_series(wheel_names[w], wheel_colours[w], steps_, kLoad + w);
  }
  auto& frame = plot("TelemetryFrame", "FRAME", " ms", 0, 40);
  frame.add_series("frame", kWhite, frames_, kFrameMs);
  frame.add_series("physics", kBlue, frames_, kPhysicsMs);
  overlay_ = &canvas;
  canvas.set_active(overlay_visible_);
}
