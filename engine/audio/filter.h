#pragma once
// Low- and high-pass filters for the AudioSource on the same object. Each is a second-order
// (12 dB per octave) biquad run at the mixer's 48 kHz, after the clip has been resampled and
// before panning; several filters on one object run in the order they were added (at most
// AudioFilter::kMaxPerSource; further ones are ignored). Disabling a filter bypasses it.
//
// Bad values never break the mix: a NaN cutoff bypasses the filter; the cutoff is clamped to
// 10 Hz..20 kHz; a low-pass at 20 kHz or above is a pass-through; the resonance (Q) is clamped
// to 0.1..30 and NaN reads as 1.

#include "engine/core/component.h"

namespace engine {

class AudioFilter : public Component {
 public:
  static constexpr int kMaxPerSource = 4;
  float cutoff_hz = 5000.0f;   // Hz, -3 dB point (for Q = 0.707)
  float resonance_q = 1.0f;    // peak at the cutoff: 0.707 flat, 1 slight bump, 10 a whistle
  virtual bool high_pass() const = 0;

  // The sources on the same object look their filters up again at the next snapshot.
  void on_create() override;
  void on_destroy() override;

 private:
  void sources_look_again() const;
};

// Passes what lies below the cutoff (3000 Hz dulls a sound to a muffled version of itself).
class AudioLowPassFilter : public AudioFilter {
 public:
  AudioLowPassFilter() = default;
  explicit AudioLowPassFilter(float cutoff) { cutoff_hz = cutoff; }
  bool high_pass() const override { return false; }
};

// Passes what lies above the cutoff (10000 Hz with resonance 10 leaves a thin whistle).
class AudioHighPassFilter : public AudioFilter {
 public:
  AudioHighPassFilter() = default;
  AudioHighPassFilter(float cutoff, float q) {
    cutoff_hz = cutoff;
    resonance_q = q;
  }
  bool high_pass() const override { return true; }
};

}  // namespace engine
