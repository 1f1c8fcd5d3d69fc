/*
 * Computes filter coefficients from a cutoff, a Q and a sample rate, and the gain that such
 * coefficients give at one frequency. Both public designs go through design(), which cleans its
 * inputs, picks the numerator by type and shares the denominator.
 */
#include "engine/audio/biquad.h"

#include <complex>

namespace engine {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Shared part of the cookbook designs. w0 = 2 pi f / fs, alpha = sin(w0) / (2 Q).
BiquadCoeffs design(float cutoff_hz, float q, float sample_rate, bool high) {
  // Default coefficients are the identity, so each early return below yields a pass-through.
  BiquadCoeffs c;
  if (!std::isfinite(cutoff_hz) || !std::isfinite(sample_rate) || sample_rate <= 0.0f) return c;
  if (!std::isfinite(q)) q = 1.0f;
  q = q < 0.1f ? 0.1f : (q > 30.0f ? 30.0f : q);
  // 20 kHz and the Nyquist limit: the design degenerates as w0 approaches pi.
  const double top = std::fmin(20000.0, 0.45 * sample_rate);
  // Tested before the clamp, which would otherwise pull the cutoff down to top. At 48000 Hz top is
  // 20000; at 22050 Hz it is 9922.5. A high-pass is clamped to top instead.
  if (!high && cutoff_hz >= top) return c;  // a low-pass above hearing passes everything
  double f = cutoff_hz < 10.0f ? 10.0 : (cutoff_hz > top ? top : cutoff_hz);
  const double w0 = kTwoPi * f / sample_rate;
  const double cw = std::cos(w0), alpha = std::sin(w0) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  double b0, b1;
  if (high) {
    b0 = (1.0 + cw) / 2.0;
    b1 = -(1.0 + cw);
  } else {
    b0 = (1.0 - cw) / 2.0;
    b1 = 1.0 - cw;
  }
  // Dividing by a0 makes the leading denominator term 1, which is why biquad_run has no a0.
  c.b0 = static_cast<float>(b0 / a0);
  c.b1 = static_cast<float>(b1 / a0);
  c.b2 = static_cast<float>(b0 / a0);
  c.a1 = static_cast<float>(-2.0 * cw / a0);
  c.a2 = static_cast<float>((1.0 - alpha) / a0);
  return c;
}

}  // namespace

BiquadCoeffs design_low_pass(float cutoff_hz, float q, float sample_rate) {
  return design(cutoff_hz, q, sample_rate, false);
}
BiquadCoeffs design_high_pass(float cutoff_hz, float q, float sample_rate) {
  return design(cutoff_hz, q, sample_rate, true);
}

float biquad_magnitude(const BiquadCoeffs& c, float hz, float sample_rate) {
  // z1 is a delay of one sample at this frequency, as a unit phasor; the gain is the size of
  // numerator over denominator there.
  const std::complex<double> z1 = std::polar(1.0, -kTwoPi * hz / sample_rate);
  const std::complex<double> z2 = z1 * z1;
  const std::complex<double> num = double(c.b0) + double(c.b1) * z1 + double(c.b2) * z2;
  const std::complex<double> den = 1.0 + double(c.a1) * z1 + double(c.a2) * z2;
  return static_cast<float>(std::abs(num / den));
}

}  // namespace engine
