#include "engine/audio/synth.h"

#include <vector>

namespace engine::synth {

float default_base_hz(EngineLayer layer) {
  switch (layer) {
    case EngineLayer::Idle: return 30.0f;
    case EngineLayer::Low: return 60.0f;
    case EngineLayer::Medium: return 90.0f;
    case EngineLayer::High: return 120.0f;
    case EngineLayer::OffThrottle: return 80.0f;
  }
  return 60.0f;
}

namespace {
AudioClipPtr silent(const char* name, int n) { return make_clip(name, std::vector<float>(n, 0.0f), 48000); }
}  // namespace

AudioClipPtr engine_loop(EngineLayer, float) { return silent("engine", 48000); }
AudioClipPtr engine_start() { return silent("engine_start", 48000); }
AudioClipPtr gear_shift(int) { return silent("gear_shift", 9600); }
AudioClipPtr reverse_beeper() { return silent("reverse_beeper", 48000); }
AudioClipPtr wind() { return silent("wind", 96000); }
AudioClipPtr brake_squeal() { return silent("brake_squeal", 48000); }
AudioClipPtr crash(CrashSize, int) { return silent("crash", 48000); }
AudioClipPtr turbo_whistle() { return silent("turbo_whistle", 48000); }
AudioClipPtr boost() { return silent("boost", 96000); }
AudioClipPtr blow_off(int) { return silent("blow_off", 24000); }

}  // namespace engine::synth
