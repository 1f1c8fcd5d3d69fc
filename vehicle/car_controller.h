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
//   economy/car_refill.cpp         the fuel refills (the economy's; declared here)
//
// Units: speed km/h, angles degrees, engine speed rpm, torque N·m, time seconds.
// Everything runs on the main thread, except adding and removing handlers of the three static
// events, which may happen anywhere.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/curve.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"
#include "vehicle/vkt_event.h"
#include "vkt/settings.h"

namespace engine {
class RigidBody;
class MeshHolder;
class ParticleSystem;
class AudioSource;
class AudioClip;
struct Collision;
}  // namespace engine
namespace ads {
enum class ShowResult;
}
class VKT_WheelCollider;

class VKT_CarControllerV3 : public engine::Behaviour {
 public:
  // ---------------------------------------------------------------------------------------------
  // Enumerations
  // ---------------------------------------------------------------------------------------------
  enum class WheelType : std::int32_t { FWD = 0, RWD = 1, AWD = 2, BIASED = 3 };  // drive type
  enum class AudioType : std::int32_t { OneSource = 0, TwoSource = 1, ThreeSource = 2, Off = 3 };
  enum class SteeringWheelRotateAround : std::int32_t { XAxis = 0, YAxis = 1, ZAxis = 2 };
  enum class IndicatorsOn : std::int32_t { Off = 0, Right = 1, Left = 2, All = 3 };

  // The undamaged vertex positions of one deformable mesh, recorded at creation.
  struct originalMeshVerts {
    std::vector<engine::Vec3> meshVerts;
  };

  // ---------------------------------------------------------------------------------------------
  // Static events, shared by every car
  // ---------------------------------------------------------------------------------------------
  using onVKTPlayerSpawned = std::function<void(VKT_CarControllerV3*)>;
  using onVKTPlayerDestroyed = std::function<void(VKT_CarControllerV3*)>;
  using onVKTPlayerCollision = std::function<void(VKT_CarControllerV3*, const engine::Collision&)>;
  // End of the first frame after the controller was enabled, unless externalController is set.
  static inline VKTEvent<onVKTPlayerSpawned> OnVKTPlayerSpawned;
  // When the controller is destroyed.
  static inline VKTEvent<onVKTPlayerDestroyed> OnVKTPlayerDestroyed;
  // A collision of at least minimumCollisionForce on the scene manager's active player vehicle.
  static inline VKTEvent<onVKTPlayerCollision> OnVKTPlayerCollision;

  // ---------------------------------------------------------------------------------------------
  // Wiring
  // ---------------------------------------------------------------------------------------------
  ::VKTSettings* VKTSettingsInstance = nullptr;  // cached by the VKTSettings() property
  engine::Ref<engine::RigidBody> rigid;          // the rigid body on the car's own object
  engine::Ref<engine::SceneObject> FrontLeftWheelTransform, FrontRightWheelTransform,
      RearLeftWheelTransform, RearRightWheelTransform;  // wheel models (scene)
  engine::Ref<VKT_WheelCollider> FrontLeftWheelCollider, FrontRightWheelCollider,
      RearLeftWheelCollider, RearRightWheelCollider;  // the wheels; the front pair steers (scene)
  std::vector<engine::Ref<VKT_WheelCollider>> allWheelColliders;  // every wheel below the car
  std::vector<engine::Ref<engine::SceneObject>> ExtraRearWheelsTransform;  // scene
  std::vector<engine::Ref<VKT_WheelCollider>> ExtraRearWheelsCollider;   // scene, same order
  bool applyEngineTorqueToExtraRearWheelColliders = true;
  engine::Ref<engine::SceneObject> COM;            // centre-of-mass marker (scene)
  engine::Ref<engine::SceneObject> SteeringWheel;  // cockpit steering-wheel model (scene, optional)
  engine::Quat orgSteeringWheelRot{0, 0, 0, 0};    // rest rotation, captured on first use
  SteeringWheelRotateAround steeringWheelRotateAround = SteeringWheelRotateAround::XAxis;
  float steeringWheelAngleMultiplier = 3.0f;       // model degrees per degree of wheel steer
  engine::Ref<engine::SceneObject> chassis;        // the leaning body part (scene, optional)
  float chassisVerticalLean = 4.0f, chassisHorizontalLean = 4.0f;
  engine::Ref<engine::SceneObject> allContactParticles;  // "All Contact Particles", made at creation
  std::vector<engine::Ref<engine::ParticleSystem>> contactSparkeList;
  engine::Ref<engine::SceneObject> velocityDirection, steeringDirection;  // steering helper nodes

  // ---------------------------------------------------------------------------------------------
  // Control and status
  // ---------------------------------------------------------------------------------------------
  bool isSleeping = false;          // at rest; the wheels do nothing while set (every step)
  bool externalController = false;  // inputs come from another component (property AIController)
  bool canControl = true;           // false: held on the handbrake, gearbox and clutch idle
  bool engineRunning = false;
  bool semiAutomaticGear = false;   // set by the dashboard gear lever
  bool canGoReverseNow = false;     // the automatic gearbox may engage reverse
  float speed = 0.0f;               // km/h, computed once per physics step
  int direction = 1;                // 1 forward, -1 reverse, 0 neutral
  float launched = 0.0f;            // 0..1: rises with throttle, falls with time
  float resetTime = 0.0f;           // seconds spent lying on the side, in total
  float indicatorTimer = 0.0f;      // grows by the frame time; read by the light components
  bool lowBeamHeadLightsOn = false, highBeamHeadLightsOn = false;
  IndicatorsOn indicatorsOn = IndicatorsOn::Off;

  // ---------------------------------------------------------------------------------------------
  // Driving configuration (per car template)
  // ---------------------------------------------------------------------------------------------
  WheelType _wheelTypeChoise = WheelType::RWD;
  float biasedWheelTorque = 100.0f;     // BIASED: percent of torque to the rear axle
  float engineTorque = 2000.0f;         // N·m per driven wheel before the gear's curve
  float brakeTorque = 2000.0f;          // N·m per wheel at full brake
  float minEngineRPM = 1000.0f, maxEngineRPM = 7000.0f;
  float engineInertia = 1.0f;           // rpm change per step is at most 100 × this
  bool useRevLimiter = true;
  bool useExhaustFlame = true;
  bool useClutchMarginAtFirstGear = true;
  float steerAngle = 40.0f;             // current maximum steer, recomputed every step
  float highspeedsteerAngle = 15.0f;
  float highspeedsteerAngleAtspeed = 100.0f;  // km/h
  float orgSteerAngle = 0.0f;           // steerAngle of the template, kept at creation
  float antiRollFrontHorizontal = 5000.0f, antiRollRearHorizontal = 5000.0f;
  float antiRollVertical = 0.0f;
  float maxspeed = 220.0f;              // km/h; no motor torque above it
  float orgMaxSpeed = 0.0f;             // maxspeed at the last curve generation
  int totalGears = 6;                   // forward gears
  int currentGear = 0;                  // 0-based; reverse also uses 0
  float gearShiftingDelay = 0.35f;      // seconds a gear change takes
  float gearShiftingThreshold = 0.85f;  // scales the upshift speeds
  float orgGearShiftingThreshold = 0.0f;
  float clutchInertia = 0.25f;          // first-gear clutch slip at standstill
  bool changingGear = false, NGear = false;
  bool autoGenerateGearCurves = true, autoGenerateTargetSpeedsForChangingGear = true;
  std::vector<engine::KeyedCurve> engineTorqueCurve;  // torque multiplier per gear over wheel speed
  std::vector<float> maxSpeedForGear;     // top speed per gear, km/h (totalGears entries)
  std::vector<float> targetSpeedForGear;  // upshift speed per gear, km/h (totalGears - 1 entries)
  bool useFuelConsumption = false;
  float fuelTankCapacity = 62.0f, fuelTank = 62.0f;  // litres
  float fuelConsumptionRate = 0.1f;      // litres per second at 10000 rpm
  bool useEngineHeat = false;
  float engineHeat = 15.0f;              // degrees, 15..120
  float engineCoolingWaterThreshold = 60.0f;
  float engineHeatRate = 1.0f, engineCoolRate = 1.0f;
  bool useNOS = false, useTurbo = false;
  float NoS = 100.0f;                    // boost reserve 0..100
  float NoSConsumption = 25.0f;          // reserve per second of boost
  float NoSRegenerateTime = 10.0f;       // seconds since boost was last used
  float turboBoost = 0.0f;               // turbo pressure 0..30

  // ---------------------------------------------------------------------------------------------
  // Driver inputs and engine state
  // ---------------------------------------------------------------------------------------------
  float gasInput = 0.0f;      // raw throttle 0..1 (the keyboard axis may give -1..1)
  float brakeInput = 0.0f;    // 0..1
  float steerInput = 0.0f;    // -1..1, positive right
  float clutchInput = 0.0f;   // 0 engaged .. 1 disengaged (computed)
  float handbrakeInput = 0.0f;
  float boostInput = 1.0f;    // 1 normal, 2.5 boost requested
  bool cutGas = false;        // throttle cut by the rev limiter
  float idleInput = 0.0f;     // idle throttle (computed)
  float fuelInput = 0.0f;     // 1 while the engine runs
  bool permanentGas = false;  // throttle held at full
  float rawEngineRPM = 0.0f, engineRPM = 0.0f;  // target and smoothed engine speed

  // ---------------------------------------------------------------------------------------------
  // Driving aids (the values are read by the wheels and car_controller_aids.cpp)
  // ---------------------------------------------------------------------------------------------
  bool ABS = true, TCS = true, ESP = true;
  bool steeringHelper = true, tractionHelper = true;
  float ABSThreshold = 0.35f, TCSThreshold = 0.5f, TCSStrength = 1.0f;
  float ESPThreshold = 0.25f, ESPStrength = 0.5f;
  float steerHelperLinearVelStrength = 0.1f, steerHelperAngularVelStrength = 0.1f,
        tractionHelperStrength = 0.1f;
  bool ABSAct = false, TCSAct = false, ESPAct = false;
  bool underSteering = false, overSteering = false;
  float frontSlip = 0.0f, rearSlip = 0.0f;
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
  bool autoCreateEngineOffSounds = true;
  std::shared_ptr<engine::AudioClip> engineStartClip, engineClipHigh, engineClipMed, engineClipLow,
      engineClipIdle, engineClipHighOff, engineClipMedOff, engineClipLowOff;  // scene
  engine::Ref<engine::AudioSource> engineStartSound, engineSoundHigh, engineSoundMed, engineSoundLow,
      engineSoundIdle, gearShiftingSound, engineSoundHighOff, engineSoundMedOff, engineSoundLowOff,
      crashSound, reversingSound, windSound, brakeSound, NOSSound, turboSound, blowSound;
  float minEngineSoundPitch = 0.75f, maxEngineSoundPitch = 1.75f, maxEngineSoundVolume = 0.85f;

  // ---------------------------------------------------------------------------------------------
  // Damage (car_controller_damage.cpp)
  // ---------------------------------------------------------------------------------------------
  bool useDamage = true;
  std::vector<originalMeshVerts> originalMeshData;
  std::vector<engine::Ref<engine::MeshHolder>> deformableMeshFilters;  // scene, or found at creation
  std::uint32_t damageFilter = 0xFFFFFFFFu;  // layer mask: all layers
  float randomizeVertices = 1.0f;
  float damageRadius = 0.5f;                 // mesh-local units
  float minimumVertDistanceForDamagedMesh = 0.002f;
  bool repairNow = false, repaired = true;
  float maximumDamage = 0.5f;
  float minimumCollisionForce = 5.0f;        // m/s of relative speed
  float damageMultiplier = 1.0f;
  int maximumContactSparkle = 5;
  engine::Vec3 localVector{0, 0, 0};         // last impact direction
  engine::Quat rot{1, 0, 0, 0};

  // ---------------------------------------------------------------------------------------------
  // Activity and heads-up-display state (races, speed cameras, drift quest, fuel refill). The
  // controller looks these up at creation of the player's car; the activities act on them.
  // ---------------------------------------------------------------------------------------------
  bool playercontrolled = false;  // scene: this is the player's car
  int inmission = 0;              // 0 none, 1 a race or the drift quest runs
  float timeleft = 0.0f;          // mission clock, seconds
  bool stop = true;               // the mission clock is stopped
  bool canCount = false, doOnce = false;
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
  engine::Ref<engine::SceneObject> NoFuelPanel, RefillPaid, RefillAD, RefillPanel, refillbut,
      DriftMode, GripMode;

  // ---------------------------------------------------------------------------------------------
  // Operations
  // ---------------------------------------------------------------------------------------------
  VKT_CarControllerV3();

  void SetCanControl(bool state) { canControl = state; }
  void SetEngine(bool state);        // true: engine-start routine; false: KillEngine
  void StartEngine();                // the engine-start routine
  void StartEngine(bool instantStart);
  void KillEngine();                 // engineRunning = false, fuelInput = 0
  void KillOrStartEngine();
  // Customisation preview: full throttle, kinematic body (true) or back to normal (false).
  void PreviewSmokeParticle(bool state);
  // Authoring: builds "Wheel Colliders" with one physics wheel and VKT_WheelCollider per wheel
  // model. Logs an error and creates nothing when the first wheel model is missing.
  void CreateWheelColliders();

  bool AIController() const { return externalController; }
  void AIController(bool v) { externalController = v; }
  // The shared settings asset, fetched once and cached in VKTSettingsInstance.
  ::VKTSettings& VKTSettings();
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
  float _gasInput();
  void _gasInput(float v) { gasInput = v; }
  float _brakeInput();
  void _brakeInput(float v) { brakeInput = v; }
  float _boostInput();
  void _boostInput(float v) { boostInput = v; }
  float _fuelInput();
  void _fuelInput(float v) { fuelInput = v; }
  float _steerInput() const;
  float _counterSteerInput() const;

  // Powertrain (car_controller_powertrain.cpp).
  void SetTorqueCurves();    // sizes the per-gear tables, rebuilds curves when inputs changed
  void GearShiftUp();
  void GearShiftDown();
  engine::Routine ChangeGear(int gear);  // -1 reverse; also startable by name "ChangeGear"

  // Drift/grip switch and drift earnings switch (car_controller_aids.cpp).
  void drift();
  void grip();
  void setnotdriftmode() { notdriftmode = false; }
  void notdriftmodetrue() { notdriftmode = true; }

  // Fuel refill: defined with the economy (economy/car_refill.cpp).
  engine::Routine refill();      // top up, hide both panels, wait 1 s, engine-start routine
  engine::Routine fillafter2();  // wait 120 s, then as refill
  void refillpaid();             // refill, then Money.RefillCash on CanvasVKT
  void refillbutt();             // refill, free
  void refillad();               // offer the rewarded video with HandleShowResult
  void HandleShowResult(ads::ShowResult result);

  // Damage operations (car_controller_damage.cpp).
  void DamageInit();
  void LoadOriginalMeshData();
  void Damage();
  void CollisionParticles(const engine::Vec3& contactPoint);
  void OtherVisuals();

  // The engine-start routine: off, start sound, 1 s, running, 1 s.
  engine::Routine StartEngineDelayed();

  // --- engine callbacks ---
  void on_create() override;
  void on_enable() override;
  void on_frame() override;
  void on_physics_step() override;
  void on_destroy() override;
  void on_collision(const engine::Collision& collision) override;  // car_controller_damage.cpp

 private:
  // --- core (car_controller_core.cpp) ---
  engine::Routine VKTPlayerSpawned();
  void ApplyBehavior();        // the behaviour preset of the settings asset
  void ConnectHud();           // heads-up display look-ups, player car only
  void ResetVehicle();         // automatic righting
  void DriftPush();            // Drift preset: yaw acceleration
  void MissionClock();
  void CheckRest();            // isSleeping

  // --- inputs (car_controller_inputs.cpp) ---
  void Inputs();               // writer selection and the keyboard reading
  void KeyboardInputs();

  // --- powertrain (car_controller_powertrain.cpp) ---
  void EngineModel();          // speed, steer limit, engine speed, reverse permission
  void Gearbox();
  void Clutch();
  void RevLimiter();
  void Turbo();
  void NOS();
  void Fuel();
  void EngineHeat();
  float ForwardVelocity() const;  // m/s along the car's forward axis
  float RearWheelSpeed() const;   // average wheelRPMToSpeed of the rear pair
  void StopEngineForEmptyTank();

  // --- refill seam (economy/car_refill.cpp) ---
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

};
