// VKT_CarControllerV3, core: the car's lifecycle.
//
//   [CREATION]     on_create: physics step, rigid body, wheels, contact-particle container,
//                  curves / sounds / damage, engine at awake, chassis, lamp bank,
//                  behaviour preset, HUD
//   [ENABLING]     on_enable: spawned announcement, first gear
//   [FRAME]        on_frame: the per-frame order
//   [PHYSICS]      on_physics_step: the per-step order
//   [RIGHTING]     automatic righting of a car on its side
//   [MISSIONS]     trigger handlers and accept operations, handed to the activities
//   [ENGINE]       engine start and stop
//   [DESTRUCTION]  on_destroy: destroyed event, follow camera detached
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "engine/time/time.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_missions.h"
#include "vkt/car_camera.h"
#include "vkt/chassis.h"
#include "vkt/lights.h"
#include "vkt/wheel_collider.h"

using engine::clamp;
using engine::clamp01;

VKT_CarControllerV3::VKT_CarControllerV3() {
  // The dashboard gear lever starts the gear change by name.
  register_routine("ChangeGear", [this](int gear) { return ChangeGear(gear); });
}

// =============================================================================================
// [CREATION]
// =============================================================================================

void VKT_CarControllerV3::on_create() {
  ::VKTSettings& settings = VKTSettings();

  // 1. Physics step length.
  if (settings.overrideFixedTimeStep) engine::Time::set_fixed_delta_time(settings.fixedTimeStep);

  // 2. The rigid body of the car's own object.
  rigid = get_component<engine::RigidBody>();
  if (engine::RigidBody* body = rigid.get())
    body->set_max_angular_velocity(settings.maxAngularVelocity);
  else
    engine::log_error(object().name() + ": VKT_CarControllerV3 needs a RigidBody on the same object");

  // 3. Every wheel below the car; each of the four gets its model, the extra rear wheels theirs.
  allWheelColliders.clear();
  for (VKT_WheelCollider* w : object().get_components_in_children<VKT_WheelCollider>(true))
    allWheelColliders.emplace_back(w);
  const std::pair<engine::Ref<VKT_WheelCollider>*, engine::Ref<engine::SceneObject>*> pairs[] = {
      {&FrontLeftWheelCollider, &FrontLeftWheelTransform},
      {&FrontRightWheelCollider, &FrontRightWheelTransform},
      {&RearLeftWheelCollider, &RearLeftWheelTransform},
      {&RearRightWheelCollider, &RearRightWheelTransform}};
  for (const auto& [wheel, model] : pairs)
    if (VKT_WheelCollider* w = wheel->get()) w->wheelModel = *model;
  for (std::size_t i = 0; i < ExtraRearWheelsCollider.size(); ++i)
    if (VKT_WheelCollider* w = ExtraRearWheelsCollider[i].get())
      w->wheelModel = i < ExtraRearWheelsTransform.size() ? ExtraRearWheelsTransform[i] : nullptr;

  // 4. The template's steer angle, the low-speed end of the steering limit.
  orgSteerAngle = steerAngle;

  // 5. Container for the contact sparks, at the car's origin.
  engine::SceneObject& sparks = engine::create_object("All Contact Particles", &object());
  sparks.node().set_local_position({0, 0, 0});
  sparks.node().set_local_rotation(engine::Quat{1, 0, 0, 0});
  allContactParticles = sparks;

  // 6. Torque curves, sound sources, damage, in this order.
  SetTorqueCurves();
  CreateAudios();
  if (useDamage) DamageInit();

  // 7. Engines of AI and network cars, and all of them with runEngineAtAwake, run from the start
  //    without the start sound.
  if (settings.runEngineAtAwake || externalController) {
    fuelInput = 1.0f;
    engineRunning = true;
  }

  // 8. The leaning body part.
  if (engine::SceneObject* c = chassis.get())
    if (!c->get_component<VKT_Chassis>()) c->add_component<VKT_Chassis>();

  // 9. The bank that updates the car's lamps, ready before they start.
  VKT_LampBank::Of(*this);

  // 10. Behaviour preset.
  ApplyBehavior();

  // 11. The player's car wires the heads-up display.
  if (playercontrolled) ConnectHud();
}

void VKT_CarControllerV3::ApplyBehavior() {
  using B = ::VKTSettings::BehaviorType;
  auto at_least = [](float& v, float lo) { v = std::max(v, lo); };
  auto arcade_aids = [this] {
    tractionHelper = true;
    ABS = TCS = ESP = false;
    steeringHelper = true;
  };
  switch (VKTSettings().behaviorType) {
    case B::Simulator:
      at_least(antiRollFrontHorizontal, 1000.0f);
      at_least(antiRollRearHorizontal, 1000.0f);
      break;
    case B::Racing:
      steeringHelper = tractionHelper = true;
      steerHelperLinearVelStrength = clamp(steerHelperLinearVelStrength, 0.25f, 1.0f);
      steerHelperAngularVelStrength = clamp(steerHelperAngularVelStrength, 0.25f, 1.0f);
      tractionHelperStrength = clamp(tractionHelperStrength, 0.25f, 1.0f);
      at_least(antiRollFrontHorizontal, 10000.0f);
      at_least(antiRollRearHorizontal, 10000.0f);
      break;
    case B::SemiArcade:
      arcade_aids();
      steerHelperLinearVelStrength = clamp(steerHelperLinearVelStrength, 0.5f, 1.0f);
      steerHelperAngularVelStrength = 1.0f;
      tractionHelperStrength = clamp(tractionHelperStrength, 0.25f, 1.0f);
      at_least(antiRollFrontHorizontal, 10000.0f);
      at_least(antiRollRearHorizontal, 10000.0f);
      gearShiftingDelay = clamp(gearShiftingDelay, 0.0f, 0.1f);
      break;
    case B::Drift:
      arcade_aids();
      highspeedsteerAngle = clamp(highspeedsteerAngle, 40.0f, 50.0f);
      highspeedsteerAngleAtspeed = clamp(highspeedsteerAngleAtspeed, 100.0f, std::max(100.0f, maxspeed));
      steerHelperAngularVelStrength = 0.05f;
      steerHelperLinearVelStrength = 0.0f;
      tractionHelperStrength = 0.05f;
      at_least(engineTorque, 2000.0f);
      at_least(antiRollFrontHorizontal, 1000.0f);
      at_least(antiRollRearHorizontal, 1000.0f);
      gearShiftingDelay = clamp(gearShiftingDelay, 0.0f, 0.15f);
      if (engine::RigidBody* body = rigid.get()) body->set_angular_drag(clamp(body->angular_drag(), 0.5f, 1.0f));
      break;
    case B::Fun:
      arcade_aids();
      steerHelperLinearVelStrength = clamp(steerHelperLinearVelStrength, 0.5f, 1.0f);
      steerHelperAngularVelStrength = 1.0f;
      highspeedsteerAngle = clamp(highspeedsteerAngle, 30.0f, 50.0f);
      highspeedsteerAngleAtspeed = clamp(highspeedsteerAngleAtspeed, 100.0f, std::max(100.0f, maxspeed));
      at_least(antiRollFrontHorizontal, 20000.0f);
      at_least(antiRollRearHorizontal, 20000.0f);
      gearShiftingDelay = clamp(gearShiftingDelay, 0.0f, 0.1f);
      break;
    case B::Custom:
      break;
  }
}

namespace {
// The HUD objects are found by tag among the active objects. Objects of the activities that are
// not in the scene yet (a scene under construction, the test track) are simply left empty: the
// look-ups keep their order so that the full world wires up unchanged.
engine::Ref<engine::SceneObject> find_tag(const char* tag) { return engine::find_with_tag(tag); }
engine::Ref<engine::SceneObject> find_tag(const std::string& tag) { return engine::find_with_tag(tag); }
void hide(const engine::Ref<engine::SceneObject>& o) {
  if (engine::SceneObject* obj = o.get()) obj->set_active(false);
}
void on_click(const engine::Ref<engine::SceneObject>& o, VKT_CarControllerV3& car, void (VKT_CarControllerV3::*op)()) {
  engine::SceneObject* obj = o.get();
  engine::Button* b = obj ? obj->get_component<engine::Button>() : nullptr;
  if (!b) return;
  engine::Ref<VKT_CarControllerV3> weak(car);  // the HUD may outlive the car
  b->add_listener([weak, op] {
    if (VKT_CarControllerV3* c = weak.get(); c && !c->being_destroyed()) (c->*op)();
  });
}
}  // namespace

void VKT_CarControllerV3::ConnectHud() {
  // 1. The HUD canvas with the wallet.
  CanvasVKT = find_tag("CanvasVKT");

  // 2. Drift quest and races. Their buttons' click handlers (AcceptQuest, AcceptRace1Mission ...)
  //    are bound by the race missions, which bring those operations.
  DriftIcon = find_tag("DriftIcon");
  DriftQuestPanel = find_tag("DriftPanel");
  DriftQuestAcceptBut = find_tag("driftaccept");
  for (int n = 1; n <= 5; ++n) {
    const std::string N = std::to_string(n);
    RaceObjects& r = Race(n);
    r.Icon = find_tag("Race" + N + "Icon");
    r.Panel = find_tag("Race" + N + "Panel");
    r.AcceptBut = find_tag("Race" + N + "Accept");
    r.Triggers = find_tag("Race" + N + "Triggers");
    if (n == 1) {
      timertext = find_tag("timeleft");
      FlashScreenWhite = find_tag("FlashScreenWhite");
      CameraSpeedText = find_tag("CameraSpeedText");
      Notenoughspeedtext = find_tag("Notenoughspdtext");
      AICars = find_tag("AICars");
    }
    r.Finished = find_tag("Race" + N + "Finished");
    r.Start = find_tag("Race" + N + "Start");
    r.Failed = find_tag("Race" + N + "Failed");
    r.Cam1 = find_tag("Cam1Race" + N);
    r.Cam2 = find_tag("Cam2Race" + N);
    r.Cam3 = find_tag("Cam3Race" + N);
    if (n == 1) {
      Handbrakebut = find_tag("Handbrakebutton");
      StartCounter = find_tag("StartCounter");
      for (auto* o : {&FlashScreenWhite, &CameraSpeedText, &Notenoughspeedtext, &DriftQuestPanel}) hide(*o);
    }
    for (auto* o : {&r.Panel, &r.Triggers, &r.Finished, &r.Failed, &r.Cam1, &r.Cam2, &r.Cam3}) hide(*o);
  }

  // 3. Fuel panels; the refill operations bind their controls and hide both panels.
  NoFuelPanel = find_tag("NoFuelPanel");
  RefillPaid = find_tag("RefilPaid");
  RefillAD = find_tag("RefillAD");
  RefillPanel = find_tag("RefillPanel");
  refillbut = find_tag("refillbut");
  BindRefillControls();

  // 4. Drift and grip buttons; the car starts in grip with the drift button shown.
  DriftMode = find_tag("DriftMode");
  on_click(DriftMode, *this, &VKT_CarControllerV3::drift);
  GripMode = find_tag("GripMode");
  on_click(GripMode, *this, &VKT_CarControllerV3::grip);
  hide(GripMode);

  // 5. The activities bind their accept controls.
  if (CarMissions* m = CarMissions::Installed()) m->Connect(*this);
}

// =============================================================================================
// [MISSIONS] the activities' entry points (vehicle/car_missions.h)
// =============================================================================================

namespace {
CarMissions* g_missions = nullptr;
}
void CarMissions::Install(CarMissions* missions) { g_missions = missions; }
CarMissions* CarMissions::Installed() { return g_missions; }

// The engine reports a trigger once per collider of the car (body and cabin each enter it); the
// missions hear of it once: when the first of them enters and when the last of them leaves. A
// speed trigger entered by two colliders used to pay twice.
void VKT_CarControllerV3::on_trigger_enter(engine::Collider& other) {
  if (!playercontrolled) return;
  if (++triggersInside_[&other] > 1) return;
  if (CarMissions* m = CarMissions::Installed()) m->TriggerEnter(*this, other);
}

void VKT_CarControllerV3::on_trigger_exit(engine::Collider& other) {
  if (!playercontrolled) return;
  auto it = triggersInside_.find(&other);
  if (it != triggersInside_.end() && --it->second > 0) return;
  if (it != triggersInside_.end()) triggersInside_.erase(it);
  if (CarMissions* m = CarMissions::Installed()) m->TriggerExit(*this, other);
}

void VKT_CarControllerV3::AcceptRaceMission(int n) {
  if (n < 1 || n > 5) return;
  if (CarMissions* m = CarMissions::Installed()) m->AcceptRace(*this, n);
}

void VKT_CarControllerV3::AcceptQuest() {
  if (CarMissions* m = CarMissions::Installed()) m->AcceptQuest(*this);
}

// =============================================================================================
// [ENABLING]
// =============================================================================================

void VKT_CarControllerV3::on_enable() {
  start_routine(VKTPlayerSpawned());
  currentGear = 0;
  changingGear = false;
}

engine::Routine VKT_CarControllerV3::VKTPlayerSpawned() {
  co_await engine::wait_end_of_frame();
  if (!externalController) OnVKTPlayerSpawned.raise(this);
}

// =============================================================================================
// [FRAME]
// =============================================================================================

void VKT_CarControllerV3::on_frame() {
  const float dt = engine::Time::delta_time();

  // 1. Inputs.
  Inputs();
  // 2. A finished repair drops the request.
  if (repaired) repairNow = false;
  // 3. Wind and brake sounds.
  OtherSounds();
  // 4. Automatic righting.
  ResetVehicle();
  // 5. Repair.
  if (useDamage) Damage();
  // 6. Steering-wheel model.
  OtherVisuals();
  // 7. Indicator clock for the lights.
  indicatorTimer += dt;
  // 8. Launch measure.
  const float gas = _gasInput();
  launched = clamp01(gas >= 0.1f ? launched + gas * dt : launched - dt);
  // 9. Mission clock.
  MissionClock();
}

void VKT_CarControllerV3::MissionClock() {
  if (stop) return;
  timeleft -= engine::Time::delta_time();
  engine::SceneObject* t = timertext.get();
  engine::TextLabel* label = t ? t->get_component<engine::TextLabel>() : nullptr;
  if (!label) return;
  // Whole minutes and the remainder in seconds, truncated toward zero (65.3 s: "1:5").
  const int minutes = static_cast<int>(timeleft / 60.0f);
  const int seconds = static_cast<int>(std::fmod(timeleft, 60.0f));
  label->text = "Time left: " + std::to_string(minutes) + ":" + std::to_string(seconds);
}

// =============================================================================================
// [PHYSICS]
// =============================================================================================

void VKT_CarControllerV3::on_physics_step() {
  // 1. Rest detection.
  CheckRest();
  // 2. Curves and shift speeds.
  SetTorqueCurves();
  // 3. Engine, with the speed.
  EngineModel();
  // 4. Engine sounds.
  EngineSounds();
  // 5. Gearbox, then clutch.
  if (canControl) {
    Gearbox();
    Clutch();
  }
  // 6. Anti-roll bars, then drift measurement.
  AntiRollBars();
  DriftMeasurement();
  // 7. Rev limiter.
  RevLimiter();
  // 8. Turbo, then boost.
  if (useTurbo) Turbo();
  if (useNOS) NOS();
  // 9. Fuel and engine heat.
  if (useFuelConsumption) Fuel();
  if (useEngineHeat) EngineHeat();
  // 10. Helpers and the ESP check.
  if (steeringHelper) SteerHelper();
  if (tractionHelper) TractionHelper();
  if (ESP) ESPCheck();
  // 11. Drift push.
  DriftPush();
  // 12. Centre of mass follows its marker. A new centre of mass rebuilds the body in the physics
  //     world (its shape, mass properties and broadphase entry), so it is passed on only when the
  //     marker has moved against the car: by more than 5 mm, far above the rounding of the
  //     world-to-local round trip kilometres from the origin and far below anything the car's
  //     handling could tell. Passing it every step cost more than the car's four wheel rays.
  //     A marker below the car that has not moved against it since the last look (the versions
  //     of the nodes between them unchanged) with the body's centre of mass still what that look
  //     left is not read again: reading it would recompute its world placement every step only
  //     to find the same point.
  if (engine::RigidBody* body = rigid.get())
    if (engine::SceneObject* com = COM.get()) {
      const engine::Node& marker = com->node();
      const bool below = marker.is_child_of(node());
      const std::uint64_t moves = marker.hierarchy_version() - node().hierarchy_version();
      if (!below || moves != comMoves_ || body->center_of_mass() != comSeen_) {
        const engine::Vec3 local = node().inverse_transform_point(marker.position());
        if (glm::length(local - body->center_of_mass()) > 0.005f) body->set_center_of_mass(local);
        comMoves_ = below ? moves : ~std::uint64_t{0};
        comSeen_ = body->center_of_mass();
      }
    }
}

void VKT_CarControllerV3::CheckRest() {
  engine::RigidBody* body = rigid.get();
  const float v = body ? glm::length(body->velocity()) : 0.0f;
  const float w = body ? glm::length(body->angular_velocity()) : 0.0f;
  isSleeping = v < 0.01f && std::fabs(_steerInput()) < 0.01f && std::fabs(_gasInput()) < 0.01f && w < 0.01f;
}

void VKT_CarControllerV3::DriftPush() {
  if (VKTSettings().behaviorType != ::VKTSettings::BehaviorType::Drift) return;
  engine::RigidBody* body = rigid.get();
  VKT_WheelCollider* rl = RearLeftWheelCollider.get();
  if (!body || !rl || !rl->WheelCollider() || !rl->WheelCollider()->is_grounded()) return;
  body->add_relative_torque({0, steerInput * _gasInput() * static_cast<float>(direction), 0},
                            engine::ForceMode::Acceleration);
}

// =============================================================================================
// [RIGHTING]
// =============================================================================================

void VKT_CarControllerV3::ResetVehicle() {
  engine::RigidBody* body = rigid.get();
  if (!(speed < 5.0f) || !body || body->is_kinematic() || !VKTSettings().autoReset) return;
  const engine::Vec3 e = node().euler_angles();  // each 0..360
  if (e.z > 60.0f && e.z < 300.0f) {
    resetTime += engine::Time::delta_time();
    if (resetTime > 3.0f) {
      // Upright on its current heading, 3 m up, so it drops back onto its wheels.
      node().set_position_and_rotation(node().position() + engine::Vec3{0, 3, 0}, engine::euler(0, e.y, 0));
      resetTime = 0.0f;
    }
  }
}

// =============================================================================================
// [ENGINE]
// =============================================================================================

void VKT_CarControllerV3::SetEngine(bool state) {
  if (state) StartEngine();
  else KillEngine();
}

void VKT_CarControllerV3::StartEngine() { start_routine(StartEngineDelayed()); }

void VKT_CarControllerV3::StartEngine(bool instantStart) {
  if (!instantStart) {
    StartEngine();
    return;
  }
  engineRunning = true;
  fuelInput = 1.0f;
}

void VKT_CarControllerV3::KillEngine() {
  engineRunning = false;
  fuelInput = 0.0f;
}

void VKT_CarControllerV3::KillOrStartEngine() {
  if (engineRunning) KillEngine();
  else StartEngine();
}

engine::Routine VKT_CarControllerV3::StartEngineDelayed() {
  engineRunning = false;
  PlayEngineStartSound();
  co_await engine::wait_seconds(1.0);
  engineRunning = true;
  fuelInput = 1.0f;
  co_await engine::wait_seconds(1.0);
}

void VKT_CarControllerV3::PreviewSmokeParticle(bool state) {
  permanentGas = state;
  canControl = state;
  if (engine::RigidBody* body = rigid.get()) body->set_kinematic(state);
}

// =============================================================================================
// [DESTRUCTION]
// =============================================================================================

void VKT_CarControllerV3::on_destroy() {
  OnVKTPlayerDestroyed.raise(this);
  // The follow camera riding on the car survives it, where it is.
  if (canControl)
    if (VKT_CarCamera* cam = object().get_component_in_children<VKT_CarCamera>(true))
      cam->node().set_parent(nullptr, true);
}
