#include "world/key_bindings.h"

#include "engine/platform/log.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/settings.h"

namespace {

std::vector<KeyAction> build() {
  VKTSettings& s = VKTSettings::Instance();
  using engine::Key;
  return {
      {"handbrake", "Handbrake", "A", Key::Space, &s.handbrakeKB},
      {"boost", "Boost (while it lasts)", "X", Key::F, &s.boostKB},
      {"gear_up", "Gear up (manual gearbox)", "Right shoulder", Key::LeftShift, &s.shiftGearUp},
      {"gear_down", "Gear down (manual gearbox)", "Left shoulder", Key::LeftControl, &s.shiftGearDown},
      {"neutral", "Neutral (hold)", "D-pad down", Key::N, &s.NGear},
      {"camera", "Camera view", "Y", Key::C, &VKT_CarCamera::cycleKey},
      {"reset", "Reset the car onto the road", "B", Key::R, &CarRecovery::resetKey},
      {"lights", "Headlights", "Back", Key::L, &s.lowBeamHeadlightsKB},
      {"high_beam", "High beam", "D-pad up", Key::K, &s.highBeamHeadlightsKB},
      {"indicator_left", "Left indicator", "D-pad left", Key::Q, &s.leftIndicatorKB},
      {"indicator_right", "Right indicator", "D-pad right", Key::E, &s.rightIndicatorKB},
      {"hazard", "Hazard lights", "-", Key::Z, &s.hazardIndicatorKB},
      {"engine", "Start or stop the engine", "-", Key::I, &s.startEngineKB},
  };
}

const KeyAction* find(const std::string& id) {
  for (const KeyAction& a : key_actions())
    if (id == a.id) return &a;
  return nullptr;
}
bool taken_by_other(const KeyAction& self, engine::Key k) {
  for (const KeyAction& a : key_actions())
    if (&a != &self && *a.slot == k) return true;
  return false;
}
}  // namespace

const std::vector<KeyAction>& key_actions() {
  static const std::vector<KeyAction> list = build();
  return list;
}

engine::Key reset_key() { return CarRecovery::resetKey; }
engine::Key camera_key() { return VKT_CarCamera::cycleKey; }

void load_key_bindings(engine::Preferences& prefs) {
  for (const KeyAction& a : key_actions()) *a.slot = a.default_key;
  for (const KeyAction& a : key_actions()) {
    const std::string name = prefs.get_string(std::string("key.") + a.id);
    if (name.empty()) continue;
    const auto k = engine::key_from_name(name);
    if (!k || *k == engine::Key::None || taken_by_other(a, *k)) {
      engine::log_info("Controls: the stored key '" + name + "' for " + a.id + " is not usable; using " +
                          engine::key_name(a.default_key));
      continue;
    }
    *a.slot = *k;
  }
}

bool rebind_key(engine::Preferences& prefs, const std::string& id, engine::Key key) {
  const KeyAction* a = find(id);
  if (!a || key == engine::Key::None || key == engine::Key::Escape || key == engine::Key::F11 || taken_by_other(*a, key))
    return false;
  *a->slot = key;
  prefs.set_string(std::string("key.") + a->id, engine::key_name(key));
  return true;
}

void reset_key_bindings(engine::Preferences& prefs) {
  for (const KeyAction& a : key_actions()) {
    *a.slot = a.default_key;
    prefs.set_string(std::string("key.") + a.id, engine::key_name(a.default_key));
  }
}
