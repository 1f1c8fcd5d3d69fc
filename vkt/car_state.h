#pragma once
// VKT_CarState: the part of a car's controller that the vehicle package's own components read and
// write: the per-wheel components (VKT_WheelCollider), the scene manager, the on-screen control
// panel, the dashboard and its gear lever, the chassis, lights, exhaust, skid marks and camera. The game's controller
// VKT_CarControllerV3 (vehicle/car_controller.h) derives from it, so every field here is one of
// the controller's own fields under the same name; the package never needs the game's headers.
//
// The effective driver inputs are computed by the controller; the package reads them through the
// virtual properties below.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/curve.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "vkt/event.h"
#include "vkt/settings.h"

namespace engine {
class RigidBody;
struct Collision;
}  // namespace engine
class VKT_WheelCollider;

class VKT_CarState : public engine::Behaviour {
 public:
  enum class WheelType : std::int32_t { FWD = 0, RWD = 1, AWD = 2, BIASED = 3 };  // drive type
  enum class IndicatorsOn : std::int32_t { Off = 0, Right = 1, Left = 2, All = 3 };

  // --- the three static events shared by every car; handlers receive the controller ---
  using onVKTPlayerSpawned = std::function<void(VKT_CarState*)>;
  using onVKTPlayerDestroyed = std::function<void(VKT_CarState*)>;
  using onVKTPlayerCollision = std::function<void(VKT_CarState*, const engine::Collision&)>;
  // End of the first frame after the controller was enabled, unless externalController is set.
  static inline VKTEvent<onVKTPlayerSpawned> OnVKTPlayerSpawned;
  // When the controller is destroyed.
  static inline VKTEvent<onVKTPlayerDestroyed> OnVKTPlayerDestroyed;
  // A collision of at least minimumCollisionForce on the scene manager's active player vehicle.
  static inline VKTEvent<onVKTPlayerCollision> OnVKTPlayerCollision;

  // The fields come in two groups. The first is read by the physics step alone; the second, last
  // (so that the controller's own per-frame fields follow it), is read by every pass over the car:
  // the physics step, the frame, and the end of the frame (lights, exhaust). A pass over a few
  // hundred cars finds each car out of the cache, and a group read together costs fewer lines.

  // --- wiring (physics step) ---
  engine::Ref<VKT_WheelCollider> RearLeftWheelCollider, RearRightWheelCollider;  // the rear pair (scene)
  std::vector<engine::Ref<VKT_WheelCollider>> ExtraRearWheelsCollider;  // scene
  bool applyEngineTorqueToExtraRearWheelColliders = true;
  float chassisVerticalLean = 4.0f, chassisHorizontalLean = 4.0f;  // read by VKT_Chassis

  // --- what the wheels and the dashboard read (physics step) ---
  bool isSleeping = false;           // at rest; the wheels do nothing while set (every step)
  bool NGear = false;                // neutral held
  WheelType _wheelTypeChoise = WheelType::RWD;
  float biasedWheelTorque = 100.0f;  // BIASED: percent of torque to the rear axle
  float engineTorque = 2000.0f;      // N·m per driven wheel before the gear's curve
  float steerAngle = 40.0f;          // degrees, current maximum steer
  float maxspeed = 220.0f;           // km/h; no motor torque above it
  int currentGear = 0;               // 0-based; reverse also uses 0
  std::vector<engine::KeyedCurve> engineTorqueCurve;  // torque multiplier per gear over wheel speed
  float engineRPM = 0.0f;            // smoothed engine speed
  float minEngineRPM = 1000.0f, maxEngineRPM = 7000.0f;
  float fuelTankCapacity = 62.0f;    // litres
  // What a hard crash leaves until the car is repaired: a share of the engine's torque lost (0..0.5)
  // and the front wheels knocked out of line (degrees of steer, positive right, at most 3).
  float crashPowerLoss = 0.0f;
  float crashSteerPull = 0.0f;
  float clutchInput = 0.0f;          // 0 engaged .. 1 disengaged

  // --- driving aids, as the wheels apply them (physics step) ---
  bool ABS = true, TCS = true, ESP = true;
  bool ABSAct = false, TCSAct = false, ESPAct = false;  // ABS and TCS written by the wheels
  bool underSteering = false, overSteering = false;
  float ABSThreshold = 0.35f, TCSThreshold = 0.5f, TCSStrength = 1.0f;
  float ESPThreshold = 0.25f, ESPStrength = 0.5f;
  float frontSlip = 0.0f, rearSlip = 0.0f;

  // --- read by every pass (the end of the frame reads from VKTSettingsInstance on) ---
  // Wiring.
  engine::Ref<engine::RigidBody> rigid;          // the rigid body on the car's own object
  engine::Ref<VKT_WheelCollider> FrontLeftWheelCollider, FrontRightWheelCollider;  // the steering pair (scene)
  ::VKTSettings* VKTSettingsInstance = nullptr;  // cached by the VKTSettings() property
  // Control and status.
  bool externalController = false;  // inputs come from another component (property AIController)
  bool canControl = true;           // false: held on the handbrake, gearbox and clutch idle
  bool engineRunning = false;
  bool semiAutomaticGear = false;   // set by the dashboard gear lever
  bool cutGas = false;              // throttle cut by the rev limiter (every physics step)
  bool useExhaustFlame = true;      // the exhaust shows flames while the limiter cuts the gas
  bool useNOS = false;
  // The controller's own state behind the effective-input properties (the gearbox is between two
  // gears; the engine takes fuel: 1 while it runs).
  bool changingGear = false;
  float fuelInput = 0.0f;
  bool lowBeamHeadLightsOn = false, highBeamHeadLightsOn = false;
  IndicatorsOn indicatorsOn = IndicatorsOn::Off;
  float speed = 0.0f;               // km/h, computed once per physics step
  int direction = 1;                // 1 forward, -1 reverse, 0 neutral
  float indicatorTimer = 0.0f;      // grows by the frame time; read by the light components
  float brakeTorque = 2000.0f;      // N·m per wheel at full brake
  float fuelTank = 62.0f;           // litres
  float NoS = 100.0f;               // boost reserve 0..100
  // Raw driver inputs, written by one writer per frame.
  float gasInput = 0.0f;      // raw throttle 0..1 (the keyboard axis may give -1..1)
  float brakeInput = 0.0f;    // 0..1
  float steerInput = 0.0f;    // -1..1, positive right
  float handbrakeInput = 0.0f;
  float boostInput = 1.0f;    // 1 normal, 2.5 boost requested

  // --- operations the package calls ---
  void SetCanControl(bool state) { canControl = state; }
  virtual void SetEngine(bool state) = 0;  // true: engine-start routine; false: engine off
  bool AIController() const { return externalController; }
  void AIController(bool v) { externalController = v; }
  // The shared settings asset, fetched once and cached in VKTSettingsInstance.
  ::VKTSettings& VKTSettings() {
    if (!VKTSettingsInstance) VKTSettingsInstance = &::VKTSettings::Instance();
    return *VKTSettingsInstance;
  }
  // Effective driver inputs (the controller's). Reading _gasInput with an empty tank stops a
  // running engine.
  virtual float _gasInput() = 0;
  virtual float _brakeInput() = 0;
  virtual float _boostInput() = 0;
  virtual float _steerInput() const = 0;
};
