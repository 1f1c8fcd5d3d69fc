#pragma once
// VKTSettings: the vehicle package's one shared settings asset. Every car reads it (through
// VKT_CarControllerV3::VKTSettings()): the behaviour preset, the controller type, the keyboard
// bindings, a few switches, the shared clips and their volume limits.
//
// Values come from the "vkt" section of content/settings.json; a field the section leaves out
// keeps the default written here. A malformed entry stops the game with a message naming the
// file and the entry (engine::content_error). Clips and the spark template are not data: the
// audio and effects layers attach them at start-up.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/template.h"
#include "engine/input/input.h"

namespace engine {
class AudioClip;
}

class VKTSettings {
 public:
  // Presets that the controller applies at creation (see VKT_CarControllerV3::ApplyBehavior).
  enum class BehaviorType { Simulator = 0, Racing = 1, SemiArcade = 2, Drift = 3, Fun = 4, Custom = 5 };
  // Who writes the driver's inputs: the controller's keyboard reading, the on-screen panel, or
  // another component of the game.
  enum class ControllerType { Keyboard = 0, Mobile = 1, Custom = 2 };
  // Layout of the on-screen panel; the player's choice is kept under "mobilecontroller".
  enum class MobileController { TouchScreen = 0, Gyro = 1, SteeringWheel = 2, Joystick = 3 };

  // --- physics ---
  bool overrideFixedTimeStep = false;  // set the engine's physics step to fixedTimeStep at car creation
  float fixedTimeStep = 0.02f;         // seconds; usually 0.02
  float maxAngularVelocity = 6.0f;     // rad/s, set on every car's rigid body

  // --- behaviour and control ---
  BehaviorType behaviorType = BehaviorType::Simulator;
  ControllerType controllerType = ControllerType::Keyboard;
  MobileController mobileController = MobileController::TouchScreen;
  float gyroSensitivity = 2.5f;  // steering per g of device tilt, tilt layout only

  // --- keyboard: axis names and keys ---
  std::string verticalInput = "Vertical";      // throttle up, brake down
  std::string horizontalInput = "Horizontal";  // steering
  engine::Key handbrakeKB = engine::Key::Space;
  engine::Key startEngineKB = engine::Key::I;
  engine::Key lowBeamHeadlightsKB = engine::Key::L;
  engine::Key highBeamHeadlightsKB = engine::Key::K;
  engine::Key rightIndicatorKB = engine::Key::E;
  engine::Key leftIndicatorKB = engine::Key::Q;
  engine::Key hazardIndicatorKB = engine::Key::Z;
  engine::Key shiftGearUp = engine::Key::LeftShift;
  engine::Key shiftGearDown = engine::Key::LeftControl;
  engine::Key NGear = engine::Key::N;
  engine::Key boostKB = engine::Key::F;

  // --- switches ---
  bool useAutomaticGear = true;   // the controller's automatic gearbox
  bool runEngineAtAwake = true;   // engines run from creation, without the start sound
  bool autoReverse = true;        // the brake pedal engages reverse at a standstill
  bool autoReset = true;          // cars lying on their side right themselves
  bool useTelemetry = false;      // log every gear change ("Shifted to: N")
  std::string version = "3.1";   // the package's version text (the online game version is "VKT" + it)

  // --- effects and sound (attached in code, not loaded) ---
  std::shared_ptr<engine::Template> contactParticles;  // spark template; null: no sparks
  std::vector<std::shared_ptr<engine::AudioClip>> gearShiftingClips, crashClips, blowoutClip;
  std::shared_ptr<engine::AudioClip> reversingClip, windClip, brakeClip, NOSClip, turboClip;
  float maxGearShiftingSoundVolume = 0.25f;  // 0..1
  float maxCrashSoundVolume = 1.0f;
  float maxWindSoundVolume = 0.1f;
  float maxBrakeSoundVolume = 0.1f;

  // The shared asset, loaded from content/settings.json on first use.
  static VKTSettings& Instance();
  // Reads a settings section over the defaults into out. False with "vkt.<entry>: <what>" in
  // error for a malformed entry; out is then left as it was.
  static bool Parse(const nlohmann::json& section, VKTSettings& out, std::string& error);
  // Loads the "vkt" section of content/settings.json; a malformed file or entry ends the game
  // through engine::content_error naming the file and the entry.
  static VKTSettings Load();
  // The layout chosen by the preference "mobilecontroller": 1 touch buttons, 2 steering wheel,
  // 3 tilt; 0 (or anything else) keeps the configured layout.
  static MobileController LayoutFromPreference(int stored, MobileController configured);
  // Selection operations: store the choice (1..3) under "mobilecontroller".
  static void StoreMobileController(MobileController m);

  static const char* Name(BehaviorType b);
};
