#pragma once
// VKT_CarControllerV3: the behaviour that makes a scene object a drivable car. It owns nothing
// of the scene but what it creates (sound sources, the contact-particle container, the steering
// helper's direction nodes); it reads its rigid body and drives the per-wheel components
// (VKT_WheelCollider), which turn its state into wheel torque, braking and steering.
//
// One class, one file per concern; each file opens with the steps it holds:
//   car_controller_core.cpp        fields' lifecycle: creation, enabling, the frame and physics-step
//                                  orders, automatic righting, engine start, destruction, events
//   car_controller_inputs.cpp      driver inputs: keyboard reading, the effective-input properties
//   car_controller_powertrain.cpp  torque curves, engine, clutch, gearbox, ChangeGear, limiter,
//                                  turbo, boost, fuel and heat
//   car_controller_aids.cpp        anti-roll bars, drift measurement, helpers, ESP, drift/grip
//   car_controller_audio.cpp       sound sources and their per-frame and per-step updates
//   car_controller_damage.cpp      dents, repair, contact sparks, the steering-wheel model
//   car_controller_wheels.cpp      CreateWheelColliders (the wheels themselves: vkt/wheel_collider.h)
//   car_controller_refill.cpp      the fuel refills, paid through the HUD's wallet (car_wallet.h)
//
// The fields and properties that the vehicle package's own components read (wheels, scene
// manager, on-screen panel, dashboard) sit in its base VKT_CarState (vkt/car_state.h): they are
// the controller's fields all the same, under the same names.
//
// Units: speed km/h, angles degrees, engine speed rpm, torque N·m, time seconds.
// Everything runs on the main thread, except adding and removing handlers of the three static
// events, which may happen anywhere.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "vkt/car_state.h"
#include "vkt/settings.h"

namespace engine {
class RigidBody;
class MeshHolder;
class ParticleSystem;
class AudioSource;
class AudioClip;
struct Collision;
class Collider;
}  // namespace engine
namespace ads {
enum class ShowResult;
}
class VKT_WheelCollider;
// Used by the aids and damage members below.
namespace engine {
class Mesh;
class Node;
struct WheelHit;
}  // namespace engine

class VKT_CarControllerV3 : public VKT_CarState {
 public:
  // ---------------------------------------------------------------------------------------------
  // Enumerations
  // ---------------------------------------------------------------------------------------------
  // WheelType (FWD, RWD, AWD, BIASED) and IndicatorsOn (Off, Right, Left, All): VKT_CarState.
  enum class AudioType : std::int32_t { OneSource = 0, TwoSource = 1, ThreeSource = 2, Off = 3 };
  enum class SteeringWheelRotateAround : std::int32_t { XAxis = 0, YAxis = 1, ZAxis = 2 };

  // The undamaged vertex positions of one deformable mesh, recorded at creation. While the mesh
  // is still the template's (no dent has reached it), they are that mesh's own vertices, shared
  // by every car built from the template: nothing writes a shared mesh, and an undented car then
  // holds no copy of its bodywork.
  class SharedVertices {
   public:
    SharedVertices() = default;
    explicit SharedVertices(std::shared_ptr<const std::vector<engine::Vec3>> v) : v_(std::move(v)) {}
    const std::vector<engine::Vec3>& get() const { return v_ ? *v_ : empty(); }
    operator const std::vector<engine::Vec3>&() const { return get(); }
    const engine::Vec3& operator[](std::size_t i) const { return get()[i]; }
    std::size_t size() const { return get().size(); }
    bool operator==(const SharedVertices& o) const { return get() == o.get(); }

   private:
    static const std::vector<engine::Vec3>& empty() {
      static const std::vector<engine::Vec3> none;
      return none;
    }
    std::shared_ptr<const std::vector<engine::Vec3>> v_;
  };
  struct originalMeshVerts {
    SharedVertices meshVerts;
    // The undamaged vertex colours (null or empty: all white), shared the same way.
    std::shared_ptr<const std::vector<engine::Vec4>> meshColors;
  };

  // Static events OnVKTPlayerSpawned, OnVKTPlayerDestroyed, OnVKTPlayerCollision: VKT_CarState.

  // ---------------------------------------------------------------------------------------------
  // Read by the frame (on_frame) as well as the physics step: first, right after the fields of
  // VKT_CarState that every pass reads, so that the frame's pass over the car reads few lines.
  // ---------------------------------------------------------------------------------------------
  engine::Ref<engine::SceneObject> SteeringWheel;  // cockpit steering-wheel model (scene, optional)
  engine::Quat orgSteeringWheelRot{0, 0, 0, 0};    // rest rotation, captured on first use
  SteeringWheelRotateAround steeringWheelRotateAround = SteeringWheelRotateAround::XAxis;
  float steeringWheelAngleMultiplier = 3.0f;       // model degrees per degree of wheel steer
  engine::Ref<engine::AudioSource> windSound, brakeSound;  // wind and brakes, every frame
  float launched = 0.0f;            // 0..1: rises with throttle, falls with time
  float resetTime = 0.0f;           // seconds spent lying on the side, in total
  bool permanentGas = false;        // throttle held at full
  // Damage (car_controller_damage.cpp; the rest of its settings and state: "Damage, continued").
  bool useDamage = true;
  bool repairNow = false, repaired = true;
  // Mission clock (the rest of the activity state: "Activity state and objects" below).
  bool stop = true;                 // the mission clock is stopped
  float timeleft = 0.0f;            // mission clock, seconds

  // ---------------------------------------------------------------------------------------------
  // Wiring
  // ---------------------------------------------------------------------------------------------
  // rigid, the four wheel components, ExtraRearWheelsCollider and
  // applyEngineTorqueToExtraRearWheelColliders, chassisVerticalLean/HorizontalLean: VKT_CarState.
  // SteeringWheel: above.
  std::vector<engine::Ref<VKT_WheelCollider>> allWheelColliders;  // every wheel below the car
  engine::Ref<engine::SceneObject> COM;            // centre-of-mass marker (scene)
  engine::Ref<engine::SceneObject> velocityDirection, steeringDirection;  // steering helper nodes

  // ---------------------------------------------------------------------------------------------
  // Control and status
  // ---------------------------------------------------------------------------------------------
  // launched, resetTime: above.
  bool canGoReverseNow = false;     // the automatic gearbox may engage reverse

  // ---------------------------------------------------------------------------------------------
  // Driving configuration (per car template)
  // ---------------------------------------------------------------------------------------------
  float engineInertia = 1.0f;           // rpm change per step is at most 100 × this
  bool useRevLimiter = true;
  // useExhaustFlame: VKT_CarState.
  bool useClutchMarginAtFirstGear = true;
  float highspeedsteerAngle = 15.0f;
  float highspeedsteerAngleAtspeed = 100.0f;  // km/h
  float orgSteerAngle = 0.0f;           // steerAngle of the template, kept at creation
  float antiRollFrontHorizontal = 5000.0f, antiRollRearHorizontal = 5000.0f;
  float antiRollVertical = 0.0f;
  float orgMaxSpeed = 0.0f;             // maxspeed at the last curve generation
  int totalGears = 6;                   // forward gears
  float gearShiftingDelay = 0.35f;      // seconds a gear change takes
  float gearShiftingThreshold = 0.85f;  // scales the upshift speeds
  float orgGearShiftingThreshold = 0.0f;
  float clutchInertia = 0.25f;          // first-gear clutch slip at standstill
  // changingGear: VKT_CarState.
  bool autoGenerateGearCurves = true, autoGenerateTargetSpeedsForChangingGear = true;
  // Filled by SetTorqueCurves from maxspeed, totalGears and gearShiftingThreshold whenever one of
  // them changes; the shift speeds only with autoGenerateTargetSpeedsForChangingGear (otherwise
  // they are the template's, and may be set at any time).
  std::vector<float> maxSpeedForGear;     // top speed per gear, km/h (totalGears entries)
  std::vector<float> targetSpeedForGear;  // upshift speed per gear, km/h (totalGears - 1 entries)
  bool useFuelConsumption = false, useEngineHeat = false, useTurbo = false;
  // Their rates and state: "Driving configuration, continued" below.

  // ---------------------------------------------------------------------------------------------
  // Driver inputs and engine state
  // ---------------------------------------------------------------------------------------------
  // cutGas (throttle cut by the rev limiter), fuelInput (1 while the engine runs): VKT_CarState.
  // permanentGas: above.
  float idleInput = 0.0f;     // idle throttle (computed)
  float rawEngineRPM = 0.0f;  // target engine speed (engineRPM, the smoothed one: VKT_CarState)

  // ---------------------------------------------------------------------------------------------
  // Driving aids (car_controller_aids.cpp; the switches the wheels apply: VKT_CarState)
  // ---------------------------------------------------------------------------------------------
  bool steeringHelper = true, tractionHelper = true;
  float steerHelperLinearVelStrength = 0.1f, steerHelperAngularVelStrength = 0.1f,
        tractionHelperStrength = 0.1f;
  bool driftingNow = false;
  float driftAngle = 0.0f;
  bool applyCounterSteering = true;
  float counterSteeringFactor = 1.0f;
  float velocityAngle = 0.0f, angle = 0.0f, angularVelo = 0.0f, oldRotation = 0.0f;
  bool notdriftmode = true;  // drift earnings off

  // ---------------------------------------------------------------------------------------------
  // Sound (car_controller_audio.cpp)
  // ---------------------------------------------------------------------------------------------
  AudioType audioType = AudioType::OneSource;
  // Those every car reads every step (boost is every car's; wind and brakes: above); the layers
  // and the turbo whistle that only some cars have: "Sound, the layers of some cars" below; the
  // one-shots: "Sound, continued".
  engine::Ref<engine::AudioSource> engineSoundHigh, engineSoundHighOff, engineSoundIdle, reversingSound, NOSSound,
      blowSound;
  float minEngineSoundPitch = 0.75f, maxEngineSoundPitch = 1.75f, maxEngineSoundVolume = 0.85f;

 private:
  // Per-step state of the private steps below, kept beside the fields the steps read.
  int directionAfterNeutral = 1;  // the direction of the last gear change, taken up when neutral ends
  float engineSoundPitch = 1.0f;  // the common engine pitch when there is no high layer (Off)
  // The centre-of-mass marker at the last look: the versions of the nodes between it and the car,
  // and the body's centre of mass that look left (physics step 12).
  std::uint64_t comMoves_ = ~std::uint64_t{0};
  engine::Vec3 comSeen_{0, 0, 0};
  // What the per-gear tables were last filled from (float inputs as their bits): SetTorqueCurves.
  struct GearTableInputs {
    std::uint32_t maxspeed = 0;
    int gears = 0;  // 0: never filled
    std::uint32_t threshold = 0;
    bool targets = false;
    bool operator==(const GearTableInputs&) const = default;
  };
  GearTableInputs tablesFrom_;
  // The tables' entries for the gear engaged, read by every step: taken from the tables when the
  // gear changes or the tables are filled again (SpeedsOfGear), so that the steps find them here
  // instead of in the tables' own memory.
  struct GearSpeeds {
    static constexpr int kNone = std::numeric_limits<int>::min();
    int gear = kNone;  // the gear they are of
    float top = 0.0f;  // maxSpeedForGear[gear] (of the last gear, for a gear past the table)
    float up = 0.0f, down = 0.0f, first = 0.0f;  // targetSpeedForGear[gear], [gear - 1], [0]; 0 past the table
  };
  GearSpeeds gearSpeeds_;
  const GearSpeeds& SpeedsOfGear();
  // Answers the aids' ground contacts instead of the physics wheels when set (tests): GroundHit.
  // Behind a pointer, so that the steps, which only ask whether it is set, read 8 bytes of it.
  std::unique_ptr<std::function<bool(const VKT_WheelCollider&, engine::WheelHit&)>> groundHitSource;
  // A source that the car's own steps left stopped (and, for the reversing beeper, silent), known
  // by its slot and generation in the life table: while the handle still names that same source
  // the steps that would only stop it again do not read it. Nothing but those steps plays these
  // sources or turns them up; a new source in the handle (or the old one gone) is a different
  // identity, looked at afresh.
  struct QuietSource {
    engine::Liveness of{};
    bool is(const engine::Ref<engine::AudioSource>& s) const {
      const engine::Liveness l = s.liveness();
      return of.slot != 0 && l.slot == of.slot && l.generation == of.generation && l.alive();
    }
    void set(const engine::Ref<engine::AudioSource>& s) { of = s.liveness(); }
    void clear() { of = {}; }
  };
  QuietSource reverseQuiet_, boostQuiet_;

 public:
  // Damage (car_controller_damage.cpp): useDamage, repairNow, repaired above; the rest of its
  // settings and state: "Damage, continued" below.
  // Activity and heads-up-display state (races, speed cameras, drift quest, fuel refill): the
  // mission clock above; the rest, the heads-up display's objects and the races': "Activity state
  // and objects" below. The controller looks these up at creation of the player's car; the
  // activities act on them.

  // ---------------------------------------------------------------------------------------------
  // Operations
  // ---------------------------------------------------------------------------------------------
  VKT_CarControllerV3();

  // SetCanControl(bool), AIController(), VKTSettings(): VKT_CarState.
  void SetEngine(bool state) override;  // true: engine-start routine; false: KillEngine
  void StartEngine();                // the engine-start routine
  void StartEngine(bool instantStart);
  void KillEngine();                 // engineRunning = false, fuelInput = 0
  void KillOrStartEngine();
  // Customisation preview: full throttle, kinematic body (true) or back to normal (false).
  void PreviewSmokeParticle(bool state);
  // Authoring: builds "Wheel Colliders" with one physics wheel and VKT_WheelCollider per wheel
  // model. Logs an error and creates nothing when the first wheel model is missing.
  void CreateWheelColliders();

  bool runEngineAtAwake() { return VKTSettings().runEngineAtAwake; }
  bool autoReverse() { return VKTSettings().autoReverse; }
  bool automaticGear() { return VKTSettings().useAutomaticGear; }
  const std::vector<std::shared_ptr<engine::AudioClip>>& gearShiftingClips() { return VKTSettings().gearShiftingClips; }
  const std::vector<std::shared_ptr<engine::AudioClip>>& crashClips() { return VKTSettings().crashClips; }
  const std::shared_ptr<engine::AudioClip>& reversingClip() { return VKTSettings().reversingClip; }
  const std::shared_ptr<engine::AudioClip>& windClip() { return VKTSettings().windClip; }
  const std::shared_ptr<engine::AudioClip>& brakeClip() { return VKTSettings().brakeClip; }
  const std::shared_ptr<engine::AudioClip>& NOSClip() { return VKTSettings().NOSClip; }
  const std::shared_ptr<engine::AudioClip>& turboClip() { return VKTSettings().turboClip; }
  const std::shared_ptr<engine::Template>& contactSparkle() { return VKTSettings().contactParticles; }

  // Effective driver inputs (car_controller_inputs.cpp). Reading _gasInput or _fuelInput with an
  // empty tank stops a running engine. The setters write the raw fields.
  float _gasInput() override;
  void _gasInput(float v) { gasInput = v; }
  float _brakeInput() override;
  void _brakeInput(float v) { brakeInput = v; }
  float _boostInput() override;
  void _boostInput(float v) { boostInput = v; }
  float _fuelInput();
  void _fuelInput(float v) { fuelInput = v; }
  float _steerInput() const override;
  float _counterSteerInput() const;

  // Powertrain (car_controller_powertrain.cpp).
  void SetTorqueCurves();    // sizes and fills the per-gear tables, rebuilds curves, when inputs changed
  void GearShiftUp();
  void GearShiftDown();
  engine::Routine ChangeGear(int gear);  // -1 reverse; also startable by name "ChangeGear"

  // Drift/grip switch and drift earnings switch (car_controller_aids.cpp).
  void drift();
  void grip();
  void setnotdriftmode() { notdriftmode = false; }
  void notdriftmodetrue() { notdriftmode = true; }

  // Fuel refill (car_controller_refill.cpp).
  engine::Routine refill();      // top up, hide both panels, wait 1 s, engine-start routine
  engine::Routine fillafter2();  // wait 120 s, then as refill
  void refillpaid();             // refill, then the wallet on CanvasVKT charges 1000
  void refillbutt();             // refill, free
  void refillad();               // offer the rewarded video with HandleShowResult
  void HandleShowResult(ads::ShowResult result);

  // Missions (the behaviour is the activities', behind vehicle/car_missions.h). The accept
  // controls Race1Accept .. Race5Accept and driftaccept call these.
  void AcceptRace1Mission() { AcceptRaceMission(1); }
  void AcceptRace2Mission() { AcceptRaceMission(2); }
  void AcceptRace3Mission() { AcceptRaceMission(3); }
  void AcceptRace4Mission() { AcceptRaceMission(4); }
  void AcceptRace5Mission() { AcceptRaceMission(5); }
  void AcceptRaceMission(int n);  // n = 1..5
  void AcceptQuest();

  // Damage operations (car_controller_damage.cpp).
  void DamageInit();
  void LoadOriginalMeshData();
  void Damage();
  void CollisionParticles(const engine::Vec3& contactPoint);
  void OtherVisuals();

  // The engine-start routine: off, start sound, 1 s, running, 1 s.
  engine::Routine StartEngineDelayed();

  // Steps of the frame and the physics step, in the order on_frame and on_physics_step call them;
  // public so that tools and tests can run one on its own.
  void Inputs();               // writer selection and the keyboard reading
  void KeyboardInputs();
  void EngineModel();          // speed, steer limit, engine speed, reverse permission
  void Gearbox();              // brake-to-reverse, automatic shifting (canControl only)
  void Clutch();               // idle throttle and clutch (canControl only)
  void RevLimiter();
  void Turbo();                // with useTurbo
  void NOS();                  // with useNOS
  void Fuel();                 // with useFuelConsumption
  void EngineHeat();           // with useEngineHeat
  float ForwardVelocity() const;  // m/s along the car's forward axis
  float RearWheelSpeed() const;   // average wheelRPMToSpeed of the rear pair

  // --- engine callbacks ---
  void on_create() override;
  void on_enable() override;
  void on_frame() override;
  void on_physics_step() override;
  void on_destroy() override;
  void on_collision(const engine::Collision& collision) override;  // car_controller_damage.cpp
  void on_trigger_enter(engine::Collider& other) override;  // the activities' (car_missions.h)
  void on_trigger_exit(engine::Collider& other) override;

 private:
  // --- core (car_controller_core.cpp) ---
  engine::Routine VKTPlayerSpawned();
  void ApplyBehavior();        // the behaviour preset of the settings asset
  void ConnectHud();           // heads-up display look-ups, player car only
  void ResetVehicle();         // automatic righting
  void DriftPush();            // Drift preset: yaw acceleration
  void MissionClock();
  void CheckRest();            // isSleeping

  void StopEngineForEmptyTank();

  // --- refill seam (car_controller_refill.cpp) ---
  void BindRefillControls();   // click handlers of RefillPaid, RefillAD, refillbut

  // --- handling aids seams (car_controller_aids.cpp) ---
  void AntiRollBars();         // anti-roll and anti-pitch forces at the wheels
  void DriftMeasurement();     // driftingNow, driftAngle, drift earnings
  void SteerHelper();          // turns the velocity toward the heading
  void TractionHelper();       // tractionHelpedSidewaysStiffness of the front wheels
  void ESPCheck();             // frontSlip, rearSlip, under- and over-steer

  // --- audio seams (car_controller_audio.cpp) ---
  void CreateAudios();          // the car's sound sources, at creation
  void EngineSounds();          // engine layers and idle, every physics step
  void ReversingSound();        // end of the gearbox step
  void OtherSounds();           // wind and brake, every frame
  void TurboSoundStep();        // turbo source, its volume and pitch, blow-off
  void BoostSoundStep(bool boosting);  // boost source while the reserve is used, blow on release
  void PlayEngineStartSound();  // "Engine Start AudioSource", by each engine start
  void PlayGearShiftSound();    // "Gear Shifting AudioSource", by each gear change

  // --- aids, audio and damage: helpers and state of their own ---
  // A wheel's ground contact as the aids read it: false (hit untouched) in the air or without a
  // physics wheel. groundHitSource, when set, answers instead of the physics wheel (tests feed
  // exact slips through it).
  bool GroundHit(const engine::Ref<VKT_WheelCollider>& wheel, engine::WheelHit& hit) const;
  // Dents one mesh for one collision (car_controller_damage.cpp).
  void DeformMesh(engine::Mesh& mesh, const std::vector<engine::Vec3>& originalMesh,
                  const engine::Collision& collision, float cos, const engine::Node& meshTransform,
                  const engine::Quat& rot);
  bool IsActivePlayerVehicle() const;  // the car the follow camera and the HUD belong to
  friend class VKT_CarControllerTestPeer;  // tests reach the seams above through it

 public:
  // Sound, the layers of some cars: read every step by the cars that have them (two or three
  // sources, turbo), after the fields that every car reads.
  engine::Ref<engine::AudioSource> turboSound, engineSoundMed, engineSoundMedOff, engineSoundLow, engineSoundLowOff;

  // ---------------------------------------------------------------------------------------------
  // Read at creation, by a collision or by the activities, not by every step or frame: kept
  // after everything else so that the fields the steps read share as few cache lines as they
  // can (a city of cars steps hundreds of controllers, each from memory).
  // ---------------------------------------------------------------------------------------------
  // Driving configuration, continued: the rates and state of the features switched on above.
  float fuelConsumptionRate = 0.1f;      // litres per second at 10000 rpm
  float engineHeat = 15.0f;              // degrees, 15..120
  float engineCoolingWaterThreshold = 60.0f;
  float engineHeatRate = 1.0f, engineCoolRate = 1.0f;
  float NoSConsumption = 25.0f;          // reserve per second of boost
  float NoSRegenerateTime = 10.0f;       // seconds since boost was last used
  float turboBoost = 0.0f;               // turbo pressure 0..30
  // Wiring, continued.
  engine::Ref<engine::SceneObject> FrontLeftWheelTransform, FrontRightWheelTransform,
      RearLeftWheelTransform, RearRightWheelTransform;  // wheel models (scene)
  std::vector<engine::Ref<engine::SceneObject>> ExtraRearWheelsTransform;  // scene
  engine::Ref<engine::SceneObject> chassis;        // the leaning body part (scene, optional)
  engine::Ref<engine::SceneObject> allContactParticles;  // "All Contact Particles", made at creation
  std::vector<engine::Ref<engine::ParticleSystem>> contactSparkeList;
  // Sound, continued: the one-shots, made anew each time they sound, and the clips of the engine
  // layers (scene; the synthesised ones when empty).
  bool autoCreateEngineOffSounds = true;
  engine::Ref<engine::AudioSource> engineStartSound, gearShiftingSound, crashSound;
  std::shared_ptr<engine::AudioClip> engineStartClip, engineClipHigh, engineClipMed, engineClipLow,
      engineClipIdle, engineClipHighOff, engineClipMedOff, engineClipLowOff;  // scene
  // Damage, continued.
  std::vector<originalMeshVerts> originalMeshData;
  std::vector<engine::Ref<engine::MeshHolder>> deformableMeshFilters;  // scene, or found at creation
  std::uint32_t damageFilter = 0xFFFFFFFFu;  // layer mask: all layers
  float randomizeVertices = 1.0f;
  float damageRadius = 0.5f;                 // mesh-local units
  float minimumVertDistanceForDamagedMesh = 0.002f;
  float maximumDamage = 0.5f;
  float minimumCollisionForce = 5.0f;        // m/s of relative speed
  float damageMultiplier = 1.0f;
  int maximumContactSparkle = 5;
  engine::Vec3 localVector{0, 0, 0};         // last impact direction
  engine::Quat rot{1, 0, 0, 0};
  // Activity state and objects (the heads-up display's, looked up at creation of the player's car).
  bool playercontrolled = false;  // scene: this is the player's car
  int inmission = 0;              // 0 none, 1 a race or the drift quest runs
  bool canCount = false, doOnce = false;
  float refillSpeed = 10000.0f;   // fuel units per second of frame time of an instant top-up
  engine::Ref<engine::SceneObject> CanvasVKT, Handbrakebut, DriftQuestPanel, timertext, StartCounter,
      DriftIcon, DriftQuestAcceptBut, FlashScreenWhite, CameraSpeedText, Notenoughspeedtext,
      DrifitngText, AICars;
  // One race's objects; races[N-1] holds RaceNPanel, RaceNAcceptBut, ... Cam3RaceN.
  struct RaceObjects {
    engine::Ref<engine::SceneObject> Panel, AcceptBut, Icon, Triggers, Finished, Start, Failed, Cam1,
        Cam2, Cam3;
  };
  std::array<RaceObjects, 5> races;
  RaceObjects& Race(int n) { return races[static_cast<std::size_t>(n - 1)]; }  // n = 1..5
  // The running race sequence of each race (empty when none runs): the finish stops it so that
  // its time-out check never comes, and a second accept while it runs is ignored.
  std::array<engine::RoutineHandle, 5> raceSequence{};
  engine::Ref<engine::SceneObject> NoFuelPanel, RefillPaid, RefillAD, RefillPanel, refillbut,
      DriftMode, GripMode;

 private:
  // How many of the car's colliders are inside each trigger (on_trigger_enter / _exit).
  std::map<const engine::Collider*, int> triggersInside_;
};
