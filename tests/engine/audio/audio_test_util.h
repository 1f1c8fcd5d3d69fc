#pragma once
// Small helpers shared by the audio tests: test tones and measurements on rendered output.

#include <cmath>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/audio/mixer.h"

namespace audio_test {

constexpr int kRate = engine::AudioMixer::kSampleRate;

// A sine of whole cycles over one second, so that it loops without a seam.
inline engine::AudioClipPtr tone(float hz, float amplitude = 0.5f, int rate = kRate) {
  std::vector<float> s(static_cast<std::size_t>(rate));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  return engine::make_clip("tone", std::move(s), rate);
}

// A constant level: rendered output equals level x gain exactly, whatever the interpolation.
inline engine::AudioClipPtr level(float value, double seconds = 1.0) {
  return engine::make_clip("level", std::vector<float>(static_cast<std::size_t>(seconds * kRate), value), kRate);
}

inline std::vector<float> render(engine::AudioMixer& m, int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(frames), 123.0f);
  m.render(out.data(), frames);
  return out;
}

// RMS of one channel (0 left, 1 right) over frames [from, to).
inline double rms(const std::vector<float>& st, int channel, int from, int to) {
  double sum = 0.0;
  for (int i = from; i < to; ++i) sum += double(st[2 * i + channel]) * st[2 * i + channel];
  return std::sqrt(sum / (to - from));
}

// Rising zero crossings of the left channel per second over frames [from, to).
inline double crossings_per_second(const std::vector<float>& st, int from, int to) {
  int n = 0;
  for (int i = from + 1; i < to; ++i)
    if (st[2 * (i - 1)] < 0.0f && st[2 * i] >= 0.0f) ++n;
  return n * double(kRate) / (to - from);
}

inline bool all_finite_in_range(const std::vector<float>& st) {
  for (float v : st)
    if (!std::isfinite(v) || v < -1.0f || v > 1.0f) return false;
  return true;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace audio_test
