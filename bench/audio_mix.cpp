// audio_mix: what the software mixer costs for a busy scene.
//
// 64 sources play at once: every synthesised clip (engine layers, wind, brakes, turbo, boost,
// beeper, crashes), pitches 0.6..2.4 so that nearly every voice resamples, a third through a
// low-pass, some through a high-pass (the turbo's 10 kHz one), all 3-D around a listener that
// moves, with doppler. One second of sound is made the way the game makes it: a frame of
// 1/60 s publishes the snapshot, then the audio side renders that frame's 800 samples in
// callback-sized pieces. The best of several rounds is reported.
//
//   ratio audio_mix: mix time / length of the sound made   (goal: under 0.05)
//
// Usage: audio_mix [rounds, default 7]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/audio/filter.h"
#include "engine/audio/listener.h"
#include "engine/audio/mixer.h"
#include "engine/audio/source.h"
#include "engine/core/engine.h"
#include "vkt/car_sounds.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace sy = car_sounds;

constexpr int kSources = 64;
constexpr int kFramesPerSecond = 60;
constexpr int kCallback = 256;  // samples per render call, like a small device buffer

double one_round(const std::vector<engine::AudioClipPtr>& clips, double* checksum) {
  engine::Engine e;
  auto& mixer = e.service<engine::AudioMixer>();
  auto& ears = e.create_object("ears");
  ears.add_component<engine::AudioListener>();
  for (int i = 0; i < kSources; ++i) {
    auto& o = e.create_object("src");
    const float angle = static_cast<float>(i) * 0.7f;
    o.node().set_position({12.0f * std::cos(angle), 0.5f, 12.0f * std::sin(angle) + static_cast<float>(i % 5)});
    auto& s = o.add_component<engine::AudioSource>(clips[static_cast<std::size_t>(i) % clips.size()]);
    s.loop = true;
    s.volume = 0.05f;
    s.pitch = 0.6f + 1.8f * static_cast<float>((i * 37) % 64) / 63.0f;
    s.min_distance = 5.0f;
    s.max_distance = 60.0f;
    s.doppler_level = 0.5f;
    if (i % 3 == 0) o.add_component<engine::AudioLowPassFilter>(3000.0f);
    if (i % 8 == 1) o.add_component<engine::AudioHighPassFilter>(10000.0f, 10.0f);
    s.play();
  }
  std::vector<float> out(2 * kCallback);
  const int per_frame = engine::AudioMixer::kSampleRate / kFramesPerSecond;
  double sum = 0.0;
  const auto t0 = Clock::now();
  for (int f = 0; f < kFramesPerSecond; ++f) {
    ears.node().set_position({0.0f, 0.0f, 0.3f * static_cast<float>(f)});  // 18 m/s
    e.frame(1.0f / kFramesPerSecond);
    for (int done = 0; done < per_frame; done += kCallback) {
      const int n = std::min(kCallback, per_frame - done);
      mixer.render(out.data(), n);
      sum += out[0];
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  *checksum += sum;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::vector<engine::AudioClipPtr> clips = {
      sy::engine_loop(sy::EngineLayer::High), sy::engine_loop(sy::EngineLayer::Medium),
      sy::engine_loop(sy::EngineLayer::Low),  sy::engine_loop(sy::EngineLayer::Idle),
      sy::engine_loop(sy::EngineLayer::OffThrottle), sy::wind(), sy::brake_squeal(),
      sy::turbo_whistle(), sy::boost(), sy::reverse_beeper(), sy::crash(sy::CrashSize::High),
      sy::engine_start()};
  double checksum = 0.0;
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) times.push_back(one_round(clips, &checksum));
  std::sort(times.begin(), times.end());
  const double best = times.front(), median = times[times.size() / 2];
  std::printf("audio_mix: %d sources, 1.000 s of 48 kHz stereo, %d rounds (checksum %.3f)\n", kSources, rounds, checksum);
  std::printf("mix time: best %.2f ms, median %.2f ms; %.1f ns per voice sample\n", best * 1e3, median * 1e3,
              best * 1e9 / (kSources * 48000.0));
  std::printf("ratio audio_mix: %.2f\n", best / 1.0);
  return 0;
}
