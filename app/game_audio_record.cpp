/*
 * Starts the mixer's recording for a run, then stops it and prints what was measured. Finishing
 * when nothing is being recorded succeeds without printing.
 */
#include "app/game_audio_record.h"

#include <cmath>
#include <cstdio>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"

bool start_audio_recording(engine::Engine& game, const std::string& path) {
  if (!game.service<engine::AudioMixer>().start_recording(path)) {
    std::fprintf(stderr, "drivetown: --record-audio: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool finish_audio_recording(engine::Engine& game, const std::string& path) {
  engine::AudioMixer& mixer = game.service<engine::AudioMixer>();
  if (!mixer.recording()) return true;  // already finished
  const engine::AudioMixer::RecordStats st = mixer.record_stats();
  mixer.stop_recording();
  // Two samples make one step of time, so the count is halved before dividing by the rate: at
  // 48000 Hz, 96000 samples would print as 1.00 s.
  std::printf("recorded %s: %.2f s, peak %.4f, %ld of %ld samples clipped\n", path.c_str(),
              static_cast<double>(st.samples) / 2.0 / engine::AudioMixer::kSampleRate, st.peak, st.clipped, st.samples);
  return true;
}
