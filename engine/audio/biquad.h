#pragma once
// Second-order filter sections (the RBJ "audio EQ cookbook" low- and high-pass), designed on the
// main thread and run by the mixer. Transposed direct form II: two state values per section and
// good behaviour with float state.

#include <cmath>

namespace engine {

struct BiquadCoeffs {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised by a0; identity by default
  bool identity() const { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }
};

struct BiquadState {
  float z1 = 0, z2 = 0;
};

// Designs a low- or high-pass section at sample_rate. NaN cutoff gives the identity; cutoff is
// clamped to 10 Hz..20 kHz (and below Nyquist); a low-pass at 20 kHz or above is the identity;
// Q is clamped to 0.1..30, NaN reads as 1.
BiquadCoeffs design_low_pass(float cutoff_hz, float q, float sample_rate);
BiquadCoeffs design_high_pass(float cutoff_hz, float q, float sample_rate);

// Gain of the section at frequency hz (linear magnitude), for tests and tuning tools.
float biquad_magnitude(const BiquadCoeffs& c, float hz, float sample_rate);

// Runs the section in place over n samples. State that has gone non-finite is reset and tiny
// values are flushed to zero, so silence after a loud sound costs no denormal arithmetic.
inline void biquad_run(const BiquadCoeffs& c, BiquadState& s, float* x, int n) {
  float z1 = s.z1, z2 = s.z2;
  for (int i = 0; i < n; ++i) {
    const float in = x[i];
    const float out = c.b0 * in + z1;
    z1 = c.b1 * in - c.a1 * out + z2;
    z2 = c.b2 * in - c.a2 * out;
    x[i] = out;
  }
  if (!std::isfinite(z1) || !std::isfinite(z2)) z1 = z2 = 0.0f;
  if (std::fabs(z1) < 1e-20f) z1 = 0.0f;
  if (std::fabs(z2) < 1e-20f) z2 = 0.0f;
  s.z1 = z1;
  s.z2 = z2;
}

}  // namespace engine
