// The building blocks of sounds made in code (see synth.h).
//
// [SECTION] sines
// [SECTION] noise and filters
// [SECTION] partials, bursts and fades

#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>

namespace engine::synth {

// [SECTION] sines -------------------------------------------------------------------------------
//
// The table is computed by the compiler: each entry from the Taylor series of sin or cos on the
// nearest eighth of a turn (|angle| <= pi / 4, where 14 terms in long double are exact to well
// under half a double's last bit), mirrored into the other octants.

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

constexpr long double series_sin(long double x) {
  long double term = x, sum = x;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
constexpr long double series_cos(long double x) {
  long double term = 1, sum = 1;
  for (int k = 1; k < 14; ++k) {
    term *= -x * x / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}

// sin(2 pi i / N) for any i, by quarter turns and the eighth within each.
constexpr double table_sin(int i) {
  constexpr int n = detail::kSineSteps, quarter = n / 4, eighth = n / 8;
  i = ((i % n) + n) % n;
  const int q = i / quarter, j = i % quarter;  // quadrant, steps into it
  const long double step = 2 * kPiL / n;
  const long double v = j <= eighth ? series_sin(j * step) : series_cos((quarter - j) * step);      // sin
  const long double w = j <= eighth ? series_cos(j * step) : series_sin((quarter - j) * step);      // cos
  switch (q) {
    case 0: return static_cast<double>(v);
    case 1: return static_cast<double>(w);
    case 2: return static_cast<double>(-v);
    default: return static_cast<double>(-w);
  }
}

constexpr detail::SineTable make_table() {
  detail::SineTable t{};
  for (int i = 0; i < detail::kSineSteps; ++i) {
    t.s[i] = table_sin(i);
    t.c[i] = table_sin(i + detail::kSineSteps / 4);
  }
  return t;
}

}  // namespace

constexpr detail::SineTable detail::kSineTable = make_table();

Oscillator::Oscillator(double hz, double phase, int rate)
    : s_(std::sin(phase)), c_(std::cos(phase)), ds_(std::sin(kTwoPi * hz / rate)), dc_(std::cos(kTwoPi * hz / rate)) {}

// [SECTION] noise and filters -------------------------------------------------------------------

int samples_for(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

void normalise(std::vector<float>& v, float peak) {
  float m = 0.0f;
  for (float x : v) m = std::max(m, std::fabs(x));
  if (m > 0.0f)
    for (float& x : v) x *= peak / m;
}

void filter(std::vector<float>& v, const BiquadCoeffs& c) {
  BiquadState st;
  biquad_run(c, st, v.data(), static_cast<int>(v.size()));
}
BiquadCoeffs lp(float hz, float q) { return design_low_pass(hz, q, kRate); }
BiquadCoeffs hp(float hz, float q) { return design_high_pass(hz, q, kRate); }

std::vector<float> noise_loop(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape) {
  const int fade = std::min(n / 4, kRate / 10);
  const int warm = 2048;  // filter settling, thrown away
  std::vector<float> x(static_cast<std::size_t>(warm + n + fade));
  for (float& s : x) s = rng.bipolar();
  for (const BiquadCoeffs& c : shape) filter(x, c);
  std::vector<float> y(x.begin() + warm, x.begin() + warm + n);
  for (int i = 0; i < fade; ++i) {
    const double t = (i + 0.5) / fade;
    y[i] = static_cast<float>(y[i] * sine(t * kTwoPi / 4) + x[warm + n + i] * cosine(t * kTwoPi / 4));
  }
  return y;
}

std::vector<float> noise(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& s : x) s = rng.bipolar();
  for (const BiquadCoeffs& c : shape) filter(x, c);
  return x;
}

// [SECTION] partials, bursts and fades ----------------------------------------------------------

void fade_ends(std::vector<float>& v, double in_s, double out_s) {
  const int a = std::min<int>(samples_for(in_s), static_cast<int>(v.size()) / 2);
  const int b = std::min<int>(samples_for(out_s), static_cast<int>(v.size()) / 2);
  for (int i = 0; i < a; ++i) v[i] *= static_cast<float>(i) / a;
  for (int i = 0; i < b; ++i) v[v.size() - 1 - i] *= static_cast<float>(i) / b;
}

// Both exponentials advance by a constant factor a sample; over the longest partial (a second or
// two) the product drifts from exp() by about 1e-11 of its value.
void add_partial(std::vector<float>& v, int at, double f0, double f1, double amp, double tau,
                 double tau_f, double phase) {
  const double decay = std::exp(-1.0 / (tau * kRate));
  const double glide_decay = std::exp(-1.0 / (tau_f * kRate));
  double env = amp, glide = 1.0;  // amp * exp(-t / tau), exp(-t / tau_f)
  double ph = phase;
  const double w1 = kTwoPi * f1 / kRate, dw = kTwoPi * (f0 - f1) / kRate;  // radians a sample
  for (std::size_t i = static_cast<std::size_t>(std::max(at, 0)); i < v.size(); ++i) {
    if (env < 1e-5) break;
    ph += w1 + dw * glide;
    v[i] += static_cast<float>(env * sine(ph));
    env *= decay;
    glide *= glide_decay;
  }
}

void add_burst(std::vector<float>& v, const std::vector<float>& src, int at, double amp, double tau,
               bool wrap) {
  const int n = static_cast<int>(v.size());
  const int len = std::min<int>(static_cast<int>(src.size()), samples_for(tau * 8));
  const double decay = std::exp(-1.0 / (tau * kRate));
  double env = amp;  // amp * exp(-t / tau)
  for (int i = 0; i < len; ++i, env *= decay) {
    int k = at + i;
    if (k >= n) {
      if (!wrap) break;
      k %= n;
    }
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.0005);
    v[k] += static_cast<float>(attack * env * src[i]);
  }
}

AudioClipPtr clip(std::string name, std::vector<float> v) { return make_clip(std::move(name), std::move(v), kRate); }

}  // namespace engine::synth
