#include "vehicle/telemetry.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"
#include "vkt/units.h"
#include "vkt/wheel_collider.h"

namespace {

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

}  // namespace

TelemetrySample sample_car(VKT_CarControllerV3& c, double t_s) {
  TelemetrySample s;
  s.t_s = t_s;
  s.speed_kmh = c.speed;
  s.rpm = c.engineRPM;
  s.gear = static_cast<int>(gear_channel(c));
  s.throttle = std::clamp(c.gasInput, 0.0f, 1.0f);
  s.brake = std::clamp(c.brakeInput, 0.0f, 1.0f);
  s.steer = c._steerInput();
  s.handbrake = std::clamp(c.handbrakeInput, 0.0f, 1.0f);
  const float dir = c.direction == 0 ? 1.0f : static_cast<float>(c.direction);
  s.torque_Nm = c.engineTorque * curve_at(c, c.speed * dir) * s.throttle * (1.0f - c.clutchInput) * c.boostInput;
  const engine::Ref<VKT_WheelCollider>* wheels[4] = {&c.FrontLeftWheelCollider, &c.FrontRightWheelCollider,
                                                     &c.RearLeftWheelCollider, &c.RearRightWheelCollider};
  for (int i = 0; i < 4; ++i) {
    const VKT_WheelCollider* w = wheels[i]->get();
    const engine::PhysicsWheel* pw = w ? w->WheelCollider() : nullptr;
    engine::WheelHit hit;
    if (pw && pw->get_ground_hit(hit)) {
      s.slip[i] = hit.forward_slip;
      s.side[i] = hit.sideways_slip;
      s.load_N[i] = hit.force;
    }
  }
  return s;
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

void TelemetryCsv::format(const TelemetrySample& s, std::string& out) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, "%.4f,%.3f,%.1f,%.2f,%d,%.3f,%.3f,%.3f,%.3f", s.t_s,
                        static_cast<double>(s.speed_kmh), static_cast<double>(s.rpm), static_cast<double>(s.torque_Nm),
                        s.gear, static_cast<double>(s.throttle), static_cast<double>(s.brake),
                        static_cast<double>(s.steer), static_cast<double>(s.handbrake));
  out.append(buf, static_cast<std::size_t>(std::max(0, n)));
  for (const auto* channel : {&s.slip, &s.side}) {
    for (float v : *channel) {
      n = std::snprintf(buf, sizeof buf, ",%.4f", static_cast<double>(v));
      out.append(buf, static_cast<std::size_t>(std::max(0, n)));
    }
  }
  for (float v : s.load_N) {
    n = std::snprintf(buf, sizeof buf, ",%.1f", static_cast<double>(v));
    out.append(buf, static_cast<std::size_t>(std::max(0, n)));
  }
  out.push_back('\n');
}

// --- the component ----------------------------------------------------------------------------

void CarTelemetry::on_create() {
  build_overlay();
  if (!csv_path.empty() && !csv_.open(csv_path, csv_error_)) engine::log_error("Telemetry: " + csv_error_);
  start_routine(AfterEachStep());
}

void CarTelemetry::on_destroy() { csv_.close(); }

VKT_CarControllerV3* CarTelemetry::car() {
  VKT_CarControllerV3* c = car_.get();
  if (c && c->object().active_in_hierarchy() && c->object().compare_tag("Player")) return c;
  car_ = {};
  if (engine::SceneObject* p = engine::find_with_tag("Player")) car_ = p->get_component<VKT_CarControllerV3>();
  return car_.get();
}

engine::Routine CarTelemetry::AfterEachStep() {
  for (;;) {
    co_await engine::wait_physics_step();
    if (!csv_.is_open() && !overlay_visible_) continue;
    VKT_CarControllerV3* c = car();
    if (!c) continue;
    const TelemetrySample s = sample_car(*c, engine::Engine::current().time().time);
    if (csv_.is_open()) {
      csv_.write(s);
      ++rows_;
    }
    if (!overlay_visible_) continue;
    if (auto* p = rpm_.get()) p->push(0, s.rpm);
    if (auto* p = speed_.get()) {
      // The plot reads in the player's unit (the file stays in km/h).
      p->unit = std::string(" ") + units::speed_unit_label();
      p->hi = units::speed_in_unit(300.0f);
      p->push(0, units::speed_in_unit(s.speed_kmh));
    }
    if (auto* p = gear_.get()) p->push(0, static_cast<float>(s.gear));
    if (auto* p = inputs_.get()) {
      p->push(0, s.throttle);
      p->push(1, s.brake);
      p->push(2, s.steer);
    }
    for (int w = 0; w < 4; ++w) {
      if (auto* p = slip_.get()) p->push(static_cast<std::size_t>(w), s.slip[static_cast<std::size_t>(w)]);
      if (auto* p = side_.get()) p->push(static_cast<std::size_t>(w), s.side[static_cast<std::size_t>(w)]);
      if (auto* p = load_.get()) p->push(static_cast<std::size_t>(w), s.load_N[static_cast<std::size_t>(w)]);
    }
    if (auto* p = torque_.get()) {
      refresh_curve(*c);
      p->push(0, s.torque_Nm);
      p->hi = std::max(1.0f, c->engineTorque * curve_max_ * c->boostInput);
      const float top = std::max(1.0f, c->maxspeed);
      p->marker_x = std::abs(s.speed_kmh) / top;
      p->marker_y = p->hi > 0 ? s.torque_Nm / p->hi : 0.0f;
    }
  }
}

void CarTelemetry::on_physics_step() {
  // The physics part of the frame is timed only while the overlay shows it.
  if (overlay_visible_ && steps_this_frame_++ == 0) physics_started_ = now_s();
}

void CarTelemetry::on_frame() {
  auto& e = engine::Engine::current();
  if (e.input().key_down(toggle_key)) set_overlay_visible(!overlay_visible_);
  if (overlay_visible_) {
    if (auto* p = frame_.get()) {
      p->push(0, e.time().unscaled_delta_time * 1000.0f);
      // From the frame's first physics step to its first frame callback: the steps, their
      // Bullet work and callbacks (and the little that runs between, starts and input).
      p->push(1, steps_this_frame_ > 0 ? static_cast<float>((now_s() - physics_started_) * 1000.0) : 0.0f);
    }
  }
  steps_this_frame_ = 0;
}

void CarTelemetry::set_overlay_visible(bool on) {
  overlay_visible_ = on;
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
