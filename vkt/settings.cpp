/*
 * Fills a VKTSettings from JSON through a table that maps each accepted entry name to a small
 * parsing function. Instance calls Load on first use, Load hands the document's "vkt" section to
 * Parse, and Parse finds the Reader for each entry and runs it on a working copy. Readers check
 * type and range and write through a member pointer, so a new setting needs a field in the class
 * and a row in the table. The player's layout preference is separate: it has its own numbering and
 * does not pass through the table.
 */
#include "vkt/settings.h"

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/platform/content.h"

namespace {

using json = nlohmann::json;

// A name's position is its enumerator's value, since read_enum casts the index and Name indexes by
// the value: "Drift" stands at 3 and BehaviorType::Drift is 3. Keep the order in step with the
// enum.
const char* const kBehaviorNames[] = {"Simulator", "Racing", "SemiArcade", "Drift", "Fun", "Custom"};
const char* const kControllerNames[] = {"Keyboard", "Mobile", "Custom"};
const char* const kMobileNames[] = {"TouchScreen", "Gyro", "SteeringWheel", "Joystick"};

// An enumeration given by its name ("Drift") or its number (3).
template <class E, std::size_t N>
bool read_enum(const json& v, const char* const (&names)[N], E& out, std::string& what) {
  // Only a JSON integer counts as a number here: 3 is accepted, 3.0 is not. An integer outside the
  // array, such as 6 for the six behaviours, falls through to the message that lists the names.
  if (v.is_number_integer()) {
    const auto i = v.get<long long>();
    if (i >= 0 && i < static_cast<long long>(N)) {
      out = static_cast<E>(i);
      return true;
    }
  } else if (v.is_string()) {
    for (std::size_t i = 0; i < N; ++i)
      if (v.get<std::string>() == names[i]) {
        out = static_cast<E>(i);
        return true;
      }
  }
  what = "expected one of";
  for (std::size_t i = 0; i < N; ++i) what += std::string(i ? ", " : " ") + names[i];
  return false;
}

// One readable entry of the section: how to parse it into a VKTSettings.
using Reader = std::function<bool(const json&, VKTSettings&, std::string&)>;

Reader boolean(bool VKTSettings::*f) {
  return [f](const json& v, VKTSettings& s, std::string& what) {
    // The comma expression sets the message, then yields false as the reader's result.
    if (!v.is_boolean()) return what = "expected true or false", false;
    s.*f = v.get<bool>();
    return true;
  };
}
Reader number(float VKTSettings::*f, float lo, float hi) {
  return [f, lo, hi](const json& v, VKTSettings& s, std::string& what) {
    if (!v.is_number()) return what = "expected a number", false;
    const float x = v.get<float>();
    // The negated range test makes NaN fail too. Both bounds are allowed: for fixedTimeStep 0.1
    // passes, while 0.5 gives "expected a number in 0.001000..0.100000".
    if (!(x >= lo && x <= hi)) {
      what = "expected a number in " + std::to_string(lo) + ".." + std::to_string(hi);
      return false;
    }
    s.*f = x;
    return true;
  };
}
Reader text(std::string VKTSettings::*f) {
  return [f](const json& v, VKTSettings& s, std::string& what) {
    if (!v.is_string() || v.get<std::string>().empty()) return what = "expected an axis name", false;
    s.*f = v.get<std::string>();
    return true;
  };
}
Reader key(engine::Key VKTSettings::*f) {
  return [f](const json& v, VKTSettings& s, std::string& what) {
    if (v.is_string())
      if (auto k = engine::key_from_name(v.get<std::string>())) {
        s.*f = *k;
        return true;
      }
    what = "expected a key name such as \"Space\", \"LeftShift\" or \"N\"";
    return false;
  };
}
template <class E, std::size_t N>
Reader enumeration(E VKTSettings::*f, const char* const (&names)[N]) {
  // names is captured by reference, so the array passed in must have static storage, as the three
  // above do; a local one would be gone by the time the reader runs.
  return [f, &names](const json& v, VKTSettings& s, std::string& what) { return read_enum(v, names, s.*f, what); };
}

const std::map<std::string, Reader>& readers() {
  using S = VKTSettings;
  // Built on the first call and shared afterwards. Fields without a row, such as the clips and
  // contactParticles, are refused by Parse as unknown settings.
  static const std::map<std::string, Reader> r = {
      {"overrideFixedTimeStep", boolean(&S::overrideFixedTimeStep)},
      {"fixedTimeStep", number(&S::fixedTimeStep, 0.001f, 0.1f)},
      {"maxAngularVelocity", number(&S::maxAngularVelocity, 0.1f, 100.0f)},
      {"behaviorType", enumeration(&S::behaviorType, kBehaviorNames)},
      {"controllerType", enumeration(&S::controllerType, kControllerNames)},
      {"mobileController", enumeration(&S::mobileController, kMobileNames)},
      {"gyroSensitivity", number(&S::gyroSensitivity, 0.0f, 100.0f)},
      {"verticalInput", text(&S::verticalInput)},
      {"horizontalInput", text(&S::horizontalInput)},
      {"handbrakeKB", key(&S::handbrakeKB)},
      {"startEngineKB", key(&S::startEngineKB)},
      {"lowBeamHeadlightsKB", key(&S::lowBeamHeadlightsKB)},
      {"highBeamHeadlightsKB", key(&S::highBeamHeadlightsKB)},
      {"rightIndicatorKB", key(&S::rightIndicatorKB)},
      {"leftIndicatorKB", key(&S::leftIndicatorKB)},
      {"hazardIndicatorKB", key(&S::hazardIndicatorKB)},
      {"shiftGearUp", key(&S::shiftGearUp)},
      {"shiftGearDown", key(&S::shiftGearDown)},
      {"NGear", key(&S::NGear)},
      {"boostKB", key(&S::boostKB)},
      {"useAutomaticGear", boolean(&S::useAutomaticGear)},
      {"runEngineAtAwake", boolean(&S::runEngineAtAwake)},
      {"autoReverse", boolean(&S::autoReverse)},
      {"autoReset", boolean(&S::autoReset)},
      {"useTelemetry", boolean(&S::useTelemetry)},
      {"version", text(&S::version)},
      {"maxGearShiftingSoundVolume", number(&S::maxGearShiftingSoundVolume, 0.0f, 1.0f)},
      {"maxCrashSoundVolume", number(&S::maxCrashSoundVolume, 0.0f, 1.0f)},
      {"maxWindSoundVolume", number(&S::maxWindSoundVolume, 0.0f, 1.0f)},
      {"maxBrakeSoundVolume", number(&S::maxBrakeSoundVolume, 0.0f, 1.0f)},
  };
  return r;
}

}  // namespace

bool VKTSettings::Parse(const json& section, VKTSettings& out, std::string& error) {
  if (!section.is_object()) {
    error = "vkt: expected an object";
    return false;
  }
  VKTSettings s = out;  // all or nothing: out changes only when every entry is good
  for (const auto& [name, value] : section.items()) {
    if (!name.empty() && name[0] == '_') continue;  // "_doc" and other notes
    auto it = readers().find(name);
    std::string what;
    if (it == readers().end()) {
      error = "vkt." + name + ": unknown setting";
      return false;
    }
    if (!it->second(value, s, what)) {
      error = "vkt." + name + ": " + what;
      return false;
    }
  }
  out = std::move(s);
  return true;
}

VKTSettings VKTSettings::Load() {
  const std::string file = "settings.json";
  json doc;
  std::string error;
  if (!engine::load_content_json(file, doc, error)) engine::content_error(file, error);
  // A document without a "vkt" section leaves s at the defaults from the class.
  VKTSettings s;
  if (doc.contains("vkt") && !Parse(doc["vkt"], s, error)) engine::content_error(file, error);
  return s;
}

VKTSettings& VKTSettings::Instance() {
  static VKTSettings instance = Load();
  return instance;
}

// The stored numbers are not the enum's values: 3 means Gyro here, while casting 3 would give
// Joystick.
VKTSettings::MobileController VKTSettings::LayoutFromPreference(int stored, MobileController configured) {
  switch (stored) {
    case 1: return MobileController::TouchScreen;
    case 2: return MobileController::SteeringWheel;
    case 3: return MobileController::Gyro;
    default: return configured;
  }
}

// The inverse of LayoutFromPreference for the three layouts that have a number. It writes only the
// preference and leaves the mobileController field as it is.
void VKTSettings::StoreMobileController(MobileController m) {
  int v = 1;
  if (m == MobileController::SteeringWheel) v = 2;
  else if (m == MobileController::Gyro) v = 3;
  else if (m == MobileController::Joystick) return;  // no stored value for the joystick: keep the setting
  engine::prefs().set_int("mobilecontroller", v);
}

const char* VKTSettings::Name(BehaviorType b) { return kBehaviorNames[static_cast<int>(b)]; }
