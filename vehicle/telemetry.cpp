#include "vehicle/telemetry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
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
// its cost: the writer thread formats a row every physics step.
// A double goes through to_chars with a precision, which is defined to print as printf does.
void cell(std::string& out, double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, r.ec == std::errc{} ? r.ptr : buf);
}
// A float (decimals 0..4) times 10^decimals is exact in a double (24 + 14 bits < 53), so rounding
// that product to the nearest integer, ties to even (the default rounding, as printf rounds),
// gives printf's digits; what does not fit an integer (huge, infinite, NaN) goes the double way.
void cell(std::string& out, float v, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
  const double scaled = std::fabs(static_cast<double>(v)) * kScale[decimals];
  if (!(scaled < 1e15)) return cell(out, static_cast<double>(v), decimals);
  auto n = static_cast<std::uint64_t>(std::nearbyint(scaled));
  char buf[32];
  char* const end = buf + sizeof buf;
  char* p = end;
  for (int i = 0; i < decimals; ++i, n /= 10) *--p = static_cast<char>('0' + n % 10);
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (std::signbit(v)) *--p = '-';
  out.append(p, end);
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
  s.torque_Nm = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    const engine::PhysicsWheel* pw = wheels[i].get();
    s.slip[i] = s.side[i] = s.load_N[i] = 0.0f;
    if (!pw) continue;
    s.torque_Nm = std::max(s.torque_Nm, std::fabs(pw->motor_torque));
    if (!pw->is_grounded()) continue;
    const engine::WheelHit& hit = pw->ground_hit();
    s.slip[i] = hit.forward_slip;
    s.side[i] = hit.sideways_slip;
    s.load_N[i] = hit.force;
  }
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
  cell(out, s.t_s, 4);
  for (auto [v, decimals] : {std::pair{s.speed_kmh, 3}, {s.rpm, 1}, {s.torque_Nm, 2}}) {
    out += ',';
    cell(out, v, decimals);
  }
  char gear[16];
  out += ',';
  out.append(gear, std::to_chars(gear, gear + sizeof gear, s.gear).ptr);
  for (float v : {s.throttle, s.brake, s.steer, s.handbrake}) {
    out += ',';
    cell(out, v, 3);
  }
  for (const auto* channel : {&s.slip, &s.side})
    for (float v : *channel) {
      out += ',';
      cell(out, v, 4);
    }
  for (float v : s.load_N) {
    out += ',';
    cell(out, v, 1);
  }
  out += '\n';
}

// --- the component ----------------------------------------------------------------------------

void CarTelemetry::on_create() {
  if (!csv_path.empty() && !csv_.open(csv_path, csv_error_)) engine::log_error("Telemetry: " + csv_error_);
  start_routine(AfterEachStep());
}

void CarTelemetry::on_enable() { watch_frames(overlay_visible_); }
void CarTelemetry::on_disable() { watch_frames(false); }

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
  if (!c || !c->object().active_in_hierarchy() || c->object().tag() != "Player") {
    c = nullptr;
    if (engine::SceneObject* p = engine::find_with_tag("Player")) c = p->get_component<VKT_CarControllerV3>();
    car_ = c;
    wheels_ = {};
  }
  // The wheels are taken with the car, and again while one is missing (not wired yet, or gone).
  if (c && std::any_of(wheels_.begin(), wheels_.end(), [](const auto& w) { return !w; })) wheels_ = telemetry_wheels(*c);
  return c;
}

engine::Routine CarTelemetry::AfterEachStep() {
  auto& e = engine::Engine::current();
  std::int64_t bound_in = -1;  // the frame in which the car was last looked for
  TelemetrySample s;
  for (;;) {
    co_await engine::wait_physics_step();
    if (!csv_.is_open() && !overlay_visible_) continue;
    VKT_CarControllerV3* c = car_.get();
    if (!c && bound_in != e.time().frame_count) {
      bound_in = e.time().frame_count;
      c = bind();
    }
    if (!c) continue;
    sample_car(*c, wheels_, e.time().time, s);
    if (csv_.is_open()) csv_.write(s);
    if (overlay_visible_) plot(s, *c);
  }
}

void CarTelemetry::plot(const TelemetrySample& s, VKT_CarControllerV3& c) {
  if (auto* p = rpm_.get()) p->push(0, s.rpm);
  if (auto* p = speed_.get()) p->push(0, units::speed_in_unit(s.speed_kmh));  // the file stays in km/h
  if (auto* p = gear_.get()) p->push(0, static_cast<float>(s.gear));
  if (auto* p = inputs_.get()) {
    p->push(0, s.throttle);
    p->push(1, s.brake);
    p->push(2, s.steer);
  }
  for (std::size_t w = 0; w < 4; ++w) {
    if (auto* p = slip_.get()) p->push(w, s.slip[w]);
    if (auto* p = side_.get()) p->push(w, s.side[w]);
    if (auto* p = load_.get()) p->push(w, s.load_N[w]);
  }
  if (auto* p = torque_.get()) {
    refresh_curve(c);
    p->push(0, s.torque_Nm);
    p->hi = std::max(1.0f, c.engineTorque * curve_max_ * c.boostInput);
    const float top = std::max(1.0f, c.maxspeed);
    p->marker_x = std::abs(s.speed_kmh) / top;
    p->marker_y = p->hi > 0 ? s.torque_Nm / p->hi : 0.0f;
  }
}

void CarTelemetry::on_frame() {
  auto& e = engine::Engine::current();
  if (e.input().key_down(toggle_key)) set_overlay_visible(!overlay_visible_);
  if (!csv_.is_open() && !overlay_visible_) return;
  bind();  // once a frame: the steps of the next frame read what it found
  if (!overlay_visible_) return;
  if (auto* p = speed_.get(); p && speed_unit_revision_ != units::speed_unit_revision()) {
    // The speed plot reads in the player's unit.
    speed_unit_revision_ = units::speed_unit_revision();
    p->unit = std::string(" ") + units::speed_unit_label();
    p->hi = units::speed_in_unit(300.0f);
  }
  if (auto* p = frame_.get()) {
    p->push(0, e.time().unscaled_delta_time * 1000.0f);
    p->push(1, static_cast<float>(e.frame_timing().physics_seconds() * 1000.0));
  }
}

void CarTelemetry::set_overlay_visible(bool on) {
  overlay_visible_ = on;
  if (is_active_and_enabled()) watch_frames(on);
  if (on && !overlay_) build_overlay();  // a recorder that never shows it keeps none
  if (auto* o = overlay_.get()) o->set_active(on);
  if (!on) return;
  for (auto* p : {rpm_.get(), torque_.get(), speed_.get(), gear_.get(), inputs_.get(), slip_.get(), side_.get(),
                  load_.get(), frame_.get()})
    if (p) p->clear();
  curve_gear_ = -99;
}

void CarTelemetry::refresh_curve(VKT_CarControllerV3& c) {
  auto* p = torque_.get();
  if (!p || c.currentGear == curve_gear_) return;
  curve_gear_ = c.currentGear;
  constexpr int kPoints = 48;
  std::vector<float> raw(kPoints);
  curve_max_ = 0.0f;
  for (int i = 0; i < kPoints; ++i) {
    raw[static_cast<std::size_t>(i)] = curve_at(c, c.maxspeed * static_cast<float>(i) / (kPoints - 1));
    curve_max_ = std::max(curve_max_, raw[static_cast<std::size_t>(i)]);
  }
  if (curve_max_ <= 0.0f) curve_max_ = 1.0f;
  p->curve.resize(kPoints);
  for (int i = 0; i < kPoints; ++i)
    p->curve[static_cast<std::size_t>(i)] = raw[static_cast<std::size_t>(i)] * c.engineTorque;  // full throttle
}

void CarTelemetry::build_overlay() {
  auto& e = engine::Engine::current();
  auto& canvas = e.create_object("TelemetryCanvas", &object());
  canvas.add_component<engine::Canvas>().sort_order = 50;
  auto& root_place = canvas.add_component<engine::RectPlacement>();
  root_place.stretch();
  const auto capacity = static_cast<std::size_t>(kHistorySeconds / std::max(1e-3f, e.time().fixed_delta_time));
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

  auto& rpm = plot("TelemetryRpm", "ENGINE", " rpm", 0, 9000);
  rpm.add_series("", kYellow, capacity);
  rpm_ = &rpm;
  auto& torque = plot("TelemetryTorque", "TORQUE", " Nm", 0, 1);
  torque.add_series("", kRed, capacity);
  torque_ = &torque;
  auto& speed = plot("TelemetrySpeed", "SPEED", " km/h", 0, 300);
  speed.add_series("", kWhite, capacity);
  speed_ = &speed;
  auto& gear = plot("TelemetryGear", "GEAR", "", -1, 8);
  gear.add_series("", kBlue, capacity);
  gear_ = &gear;
  auto& inputs = plot("TelemetryInputs", "INPUT", "", -1, 1);
  inputs.add_series("gas", kGreen, capacity);
  inputs.add_series("brake", kRed, capacity);
  inputs.add_series("steer", kYellow, capacity);
  inputs_ = &inputs;
  auto& slip = plot("TelemetrySlip", "SLIP", "", -1, 1);
  auto& side = plot("TelemetrySide", "SIDE", "", -1, 1);
  auto& load = plot("TelemetryLoad", "LOAD", " N", 0, 12000);
  for (int w = 0; w < 4; ++w) {
    slip.add_series(wheel_names[w], wheel_colours[w], capacity);
    side.add_series(wheel_names[w], wheel_colours[w], capacity);
    load.add_series(wheel_names[w], wheel_colours[w], capacity);
  }
  slip_ = &slip;
  side_ = &side;
  load_ = &load;
  auto& frame = plot("TelemetryFrame", "FRAME", " ms", 0, 40);
  const auto frames = static_cast<std::size_t>(kHistorySeconds * 60.0f);
  frame.add_series("frame", kWhite, frames);
  frame.add_series("physics", kBlue, frames);
  frame_ = &frame;
  overlay_ = &canvas;
  canvas.set_active(overlay_visible_);
}
