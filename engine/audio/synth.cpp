// Sound synthesis for the car and the world. Everything is built from a few pieces: sums of
// harmonics (periodic notes), seeded noise through biquads, decaying partials for impacts, and
// a crossfade that closes noise loops.
//
// Loops repeat exactly: every periodic part has a whole number of cycles over the loop (all its
// frequencies are whole hertz for a 1 s loop, or half hertz for 2 s), transients are placed on
// the loop circularly, and noise is made longer than the loop and its tail crossfaded into its
// head. Waveshaping after that keeps the seam closed because it acts sample by sample.
//
// [SECTION] tools
// [SECTION] engine notes
// [SECTION] one-shots: start, gear, crash, blow-off
// [SECTION] loops: beeper, wind, brake, turbo, boost

#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/biquad.h"

namespace engine::synth {
namespace {

// [SECTION] tools -------------------------------------------------------------------------------

constexpr int kRate = 48000;
constexpr double kTwoPi = 6.283185307179586;

// SplitMix64: tiny, fast and the same on every platform, unlike the standard distributions.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // 0..1
  float bipolar() { return static_cast<float>(2.0 * uniform() - 1.0); }                        // -1..1
  double range(double a, double b) { return a + (b - a) * uniform(); }
};

int samples_for(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

void normalise(std::vector<float>& v, float peak = 0.9f) {
  float m = 0.0f;
  for (float x : v) m = std::max(m, std::fabs(x));
  if (m > 0.0f)
    for (float& x : v) x *= peak / m;
}

void filter(std::vector<float>& v, const BiquadCoeffs& c) {
  BiquadState st;
  biquad_run(c, st, v.data(), static_cast<int>(v.size()));
}
BiquadCoeffs lp(float hz, float q = 0.707f) { return design_low_pass(hz, q, kRate); }
BiquadCoeffs hp(float hz, float q = 0.707f) { return design_high_pass(hz, q, kRate); }

// White noise of n samples, optionally shaped, made to loop: n + fade samples are generated
// (and filtered, so the filter has settled), and the last fade samples are crossfaded into the
// first with equal power, which suits uncorrelated noise.
std::vector<float> noise_loop(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape) {
  const int fade = std::min(n / 4, kRate / 10);
  const int warm = 2048;  // filter settling, thrown away
  std::vector<float> x(static_cast<std::size_t>(warm + n + fade));
  for (float& s : x) s = rng.bipolar();
  for (const BiquadCoeffs& c : shape) filter(x, c);
  std::vector<float> y(x.begin() + warm, x.begin() + warm + n);
  for (int i = 0; i < fade; ++i) {
    const double t = (i + 0.5) / fade;
    y[i] = static_cast<float>(y[i] * std::sin(t * kTwoPi / 4) + x[warm + n + i] * std::cos(t * kTwoPi / 4));
  }
  return y;
}

// One-shot noise, shaped.
std::vector<float> noise(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& s : x) s = rng.bipolar();
  for (const BiquadCoeffs& c : shape) filter(x, c);
  return x;
}

// Short fades at both ends of a one-shot so it starts and stops without a click.
void fade_ends(std::vector<float>& v, double in_s = 0.002, double out_s = 0.02) {
  const int a = std::min<int>(samples_for(in_s), static_cast<int>(v.size()) / 2);
  const int b = std::min<int>(samples_for(out_s), static_cast<int>(v.size()) / 2);
  for (int i = 0; i < a; ++i) v[i] *= static_cast<float>(i) / a;
  for (int i = 0; i < b; ++i) v[v.size() - 1 - i] *= static_cast<float>(i) / b;
}

// A decaying sine whose frequency glides from f0 to f1 (exponentially, time constant tau_f).
void add_partial(std::vector<float>& v, int at, double f0, double f1, double amp, double tau,
                 double tau_f = 0.05, double phase = 0.0) {
  double ph = phase;
  for (std::size_t i = static_cast<std::size_t>(std::max(at, 0)); i < v.size(); ++i) {
    const double t = static_cast<double>(i - at) / kRate;
    const double env = amp * std::exp(-t / tau);
    if (env < 1e-5) break;
    const double f = f1 + (f0 - f1) * std::exp(-t / tau_f);
    ph += kTwoPi * f / kRate;
    v[i] += static_cast<float>(env * std::sin(ph));
  }
}

// A burst of shaped noise starting at `at`, decaying with tau; placed circularly when wrap.
void add_burst(std::vector<float>& v, const std::vector<float>& src, int at, double amp, double tau,
               bool wrap = false) {
  const int n = static_cast<int>(v.size());
  const int len = std::min<int>(static_cast<int>(src.size()), samples_for(tau * 8));
  for (int i = 0; i < len; ++i) {
    int k = at + i;
    if (k >= n) {
      if (!wrap) break;
      k %= n;
    }
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.0005);
    v[k] += static_cast<float>(amp * attack * std::exp(-t / tau) * src[i]);
  }
}

AudioClipPtr clip(std::string name, std::vector<float> v) {
  return make_clip(std::move(name), std::move(v), kRate);
}

// [SECTION] engine notes ------------------------------------------------------------------------

struct NoteShape {
  int harmonics;      // how many multiples of the firing frequency
  double tilt;        // harmonic k has amplitude 1 / k^tilt: lower is brighter
  double low_boost;   // extra weight of harmonics 2 and 3 (a full, throaty sound)
  double lump;        // half-order components (uneven cylinders): lumpy idle, burble
  double roughness;   // combustion noise, pulsed at the firing frequency
  double wobble;      // slow level wobble depth
  double drive;       // waveshaper drive: rasp
  double crackle;     // pops per second (overrun)
  std::uint64_t seed;
};

NoteShape shape_of(EngineLayer layer) {
  switch (layer) {
    case EngineLayer::Idle: return {12, 1.3, 0.3, 0.55, 0.05, 0.15, 0.0, 0, 11};
    case EngineLayer::Low: return {18, 1.0, 0.6, 0.25, 0.08, 0.06, 0.5, 0, 12};
    case EngineLayer::Medium: return {26, 0.85, 0.4, 0.15, 0.10, 0.04, 1.0, 0, 13};
    case EngineLayer::High: return {40, 0.65, 0.2, 0.10, 0.14, 0.03, 1.8, 0, 14};
    case EngineLayer::OffThrottle: return {20, 1.35, 0.2, 0.30, 0.06, 0.05, 0.3, 7, 15};
  }
  return {18, 1.0, 0.5, 0.2, 0.08, 0.05, 0.5, 0, 16};
}

}  // namespace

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

AudioClipPtr engine_loop(EngineLayer layer, float base_hz) {
  if (!(base_hz > 0.0f) || !std::isfinite(base_hz)) base_hz = default_base_hz(layer);
  // Whole, even hertz: the note and its half orders close the 1 s loop exactly.
  const double f = std::max(2.0, 2.0 * std::round(std::min<double>(base_hz, 4000.0) / 2.0));
  const NoteShape sh = shape_of(layer);
  Rng rng(sh.seed * 7919 + static_cast<std::uint64_t>(f));
  const int n = kRate;
  std::vector<double> x(n, 0.0);

  // Harmonics of the firing frequency with fixed random phases (a peaky sum of cosines would
  // clip early in the waveshaper), then the half orders.
  const int kmax = std::max(1, std::min(sh.harmonics, static_cast<int>(10000.0 / f)));
  for (int k = 1; k <= kmax; ++k) {
    double a = 1.0 / std::pow(k, sh.tilt);
    if (k == 2 || k == 3) a *= 1.0 + sh.low_boost;
    const double ph = rng.range(0, kTwoPi);
    const double w = kTwoPi * f * k / kRate;
    for (int i = 0; i < n; ++i) x[i] += a * std::sin(w * i + ph);
  }
  for (double order : {0.5, 1.5, 2.5}) {
    const double a = sh.lump / order;
    const double ph = rng.range(0, kTwoPi);
    const double w = kTwoPi * f * order / kRate;
    for (int i = 0; i < n; ++i) x[i] += a * std::sin(w * i + ph);
  }
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::fabs(v));

  // Combustion roughness: band-limited noise gated by each firing.
  std::vector<float> rough = noise_loop(rng, n, {hp(300), lp(std::min(6000.0, f * 40))});
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double firing = std::pow(0.5 + 0.5 * std::cos(kTwoPi * f * t), 4.0);
    double s = x[i] / peak + sh.roughness * 3.0 * firing * rough[i];
    s *= 1.0 + sh.wobble * std::sin(kTwoPi * 3.0 * t) + 0.5 * sh.wobble * std::sin(kTwoPi * 7.0 * t + 1.0);
    if (sh.drive > 0.0) s = std::tanh(s * (1.0 + sh.drive)) / std::tanh(1.0 + sh.drive);
    out[i] = static_cast<float>(s);
  }
  // Overrun crackle: short pops placed around the loop.
  if (sh.crackle > 0.0) {
    const std::vector<float> pop = noise(rng, samples_for(0.03), {hp(800), lp(5000)});
    const int count = static_cast<int>(sh.crackle);
    for (int c = 0; c < count; ++c)
      add_burst(out, pop, static_cast<int>(rng.uniform() * n), rng.range(0.3, 0.8), 0.004, true);
  }
  normalise(out);
  static const char* names[] = {"engine_idle", "engine_low", "engine_medium", "engine_high", "engine_off"};
  return clip(names[static_cast<int>(layer)], std::move(out));
}

// [SECTION] one-shots: start, gear, crash, blow-off ---------------------------------------------

AudioClipPtr engine_start() {
  Rng rng(101);
  const int n = samples_for(1.6);
  const int catch_at = samples_for(0.8);
  std::vector<float> out(n, 0.0f);
  // Cranking: the starter's whine, loaded down on each compression (about 9 a second).
  const std::vector<float> grind = noise(rng, catch_at, {hp(400), lp(3000)});
  double ph = 0.0;
  for (int i = 0; i < catch_at; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double comp = 0.35 + 0.65 * std::pow(std::fabs(std::sin(kTwoPi * 4.5 * t)), 0.5);
    ph += kTwoPi * (170.0 + 25.0 * comp) / kRate;
    const double whine = std::sin(ph) + 0.4 * std::sin(2 * ph) + 0.2 * std::sin(3 * ph);
    out[i] = static_cast<float>(0.45 * comp * whine + 0.15 * comp * grind[i]);
  }
  // The engine catches: a flare to 50 Hz firing that settles to idle at 30 Hz.
  const std::vector<float> rough = noise(rng, n - catch_at, {hp(300), lp(2500)});
  ph = 0.0;
  for (int i = catch_at; i < n; ++i) {
    const double t = static_cast<double>(i - catch_at) / kRate;
    const double f = 30.0 + 22.0 * (1.0 - std::exp(-t / 0.06)) * std::exp(-t / 0.25);
    ph += kTwoPi * f / kRate;
    double s = 0.0;
    for (int k = 1; k <= 12; ++k) s += std::sin(k * ph + k * 0.7) / std::pow(k, 1.1);
    s += 0.5 * std::sin(0.5 * ph);
    const double level = std::min(1.0, t / 0.02) * (0.8 + 0.6 * std::exp(-t / 0.2));
    out[i] += static_cast<float>(0.5 * level * s + 0.1 * level * rough[i - catch_at]);
  }
  fade_ends(out, 0.005, 0.15);
  normalise(out);
  return clip("engine_start", std::move(out));
}

AudioClipPtr gear_shift(int variant) {
  const int v = ((variant % 3) + 3) % 3;
  Rng rng(201 + static_cast<std::uint64_t>(v));
  std::vector<float> out(samples_for(0.2), 0.0f);
  // The lever's click, then the dogs engaging: a thump that drops in pitch and a smaller clack.
  const std::vector<float> click = noise(rng, samples_for(0.05), {hp(1800), lp(7000)});
  add_burst(out, click, 0, 0.5, 0.003);
  const double weight = 1.0 + 0.25 * v;
  add_partial(out, samples_for(0.012), 120.0 / weight, 55.0 / weight, 0.9, 0.035 * weight, 0.02);
  add_partial(out, samples_for(0.012), 640.0 + 90.0 * v, 520.0, 0.25, 0.02);
  const int clack = samples_for(0.055 + 0.01 * v);
  add_burst(out, click, clack, 0.3, 0.004);
  add_partial(out, clack, 900.0 - 100.0 * v, 700.0, 0.15, 0.015);
  fade_ends(out, 0.0005, 0.01);
  normalise(out);
  return clip("gear_shift_" + std::to_string(v), std::move(out));
}

AudioClipPtr crash(CrashSize size, int variant) {
  const int v = ((variant % 3) + 3) % 3;
  const int z = static_cast<int>(size);  // 0 low, 1 medium, 2 high
  Rng rng(301 + 10 * static_cast<std::uint64_t>(z) + static_cast<std::uint64_t>(v));
  const double seconds = z == 0 ? 0.7 : (z == 1 ? 1.0 : 1.4);
  const int n = samples_for(seconds);
  std::vector<float> out(n, 0.0f);

  // The body's thump: the heavier the crash, the lower and longer.
  add_partial(out, 0, 95.0 - 15.0 * z, 45.0 - 5.0 * z, 1.0, 0.06 + 0.04 * z, 0.03);
  // Crunching panels: bursts of noise, duller for a small knock.
  const std::vector<float> crunch = noise(rng, n, {hp(150), lp(2500.0f + 2000.0f * z)});
  const int bursts = 3 + 3 * z;
  for (int b = 0; b < bursts; ++b) {
    const int at = b == 0 ? 0 : static_cast<int>(rng.range(0.0, 0.35) * n);
    add_burst(out, crunch, at, rng.range(0.3, 0.8), rng.range(0.02, 0.06 + 0.04 * z));
  }
  // Ringing metal: a few inharmonic partials.
  const double base = rng.range(380.0, 520.0);
  const double ratios[] = {1.0, 2.71, 4.43, 6.97, 9.2};
  for (int p = 0; p < 3 + z; ++p)
    add_partial(out, static_cast<int>(rng.range(0.0, 0.05) * n), base * ratios[p], base * ratios[p] * 0.995,
                0.25 / (1 + p * 0.5), rng.range(0.15, 0.3 + 0.15 * z), 0.1, rng.range(0, kTwoPi));
  // A heavy crash breaks glass: bright pings after the hit.
  if (z == 2)
    for (int g = 0; g < 12; ++g) {
      const double f = rng.range(3500.0, 8000.0);
      add_partial(out, static_cast<int>(rng.range(0.05, 0.5) * n), f, f, rng.range(0.05, 0.15), rng.range(0.02, 0.08));
    }
  fade_ends(out, 0.0005, 0.08);
  normalise(out);
  static const char* names[] = {"crash_low_", "crash_medium_", "crash_high_"};
  return clip(names[z] + std::to_string(v), std::move(out));
}

AudioClipPtr blow_off(int variant) {
  const int v = ((variant % 3) + 3) % 3;
  Rng rng(401 + static_cast<std::uint64_t>(v));
  const int n = samples_for(0.4 + 0.1 * v);
  const std::vector<float> x = noise(rng, n, {});
  std::vector<float> out(n);
  // A band-pass (state-variable filter) sweeping down as the valve closes; the Chamberlin form
  // is stable for these frequencies (well under a sixth of the sample rate) and cheap to retune
  // every sample.
  const double f_hi = 4200.0 - 400.0 * v, f_lo = 1100.0 + 150.0 * v;
  double low = 0.0, band = 0.0;
  const double damp = 1.0 / 2.5;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double fc = f_lo + (f_hi - f_lo) * std::exp(-3.0 * t);
    const double g = 2.0 * std::sin(kTwoPi / 2 * fc / kRate);
    low += g * band;
    const double high = x[i] - low - damp * band;
    band += g * high;
    const double env = std::min(1.0, t * n / (0.008 * kRate)) * std::exp(-3.5 * t);
    out[i] = static_cast<float>(env * (band + 0.3 * high));
  }
  fade_ends(out, 0.001, 0.05);
  normalise(out);
  return clip("blow_off_" + std::to_string(v), std::move(out));
}

// [SECTION] loops: beeper, wind, brake, turbo, boost --------------------------------------------

AudioClipPtr reverse_beeper() {
  const int n = kRate;
  const int on = n / 2, edge = samples_for(0.005);
  std::vector<float> out(n, 0.0f);
  for (int i = 0; i < on; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = std::min({1.0, static_cast<double>(i) / edge, static_cast<double>(on - i) / edge});
    // A piezo beeper: square-ish, so some third and fifth harmonic.
    const double s = std::sin(kTwoPi * 1000 * t) + 0.3 * std::sin(kTwoPi * 3000 * t) + 0.12 * std::sin(kTwoPi * 5000 * t);
    out[i] = static_cast<float>(env * s);
  }
  normalise(out);
  return clip("reverse_beeper", std::move(out));
}

AudioClipPtr wind() {
  Rng rng(501);
  const int n = 2 * kRate;
  std::vector<float> rush = noise_loop(rng, n, {lp(900), lp(1400), hp(60)});
  std::vector<float> whistle = noise_loop(rng, n, {hp(500, 4.0f), lp(700, 4.0f)});
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;  // gusts: whole cycles over 2 s
    const double gust = 0.75 + 0.15 * std::sin(kTwoPi * 0.5 * t) + 0.1 * std::sin(kTwoPi * 1.5 * t + 2.0);
    out[i] = static_cast<float>(gust * (rush[i] + 0.4 * whistle[i]));
  }
  normalise(out);
  return clip("wind", std::move(out));
}

AudioClipPtr brake_squeal() {
  Rng rng(601);
  const int n = kRate;
  std::vector<float> scrape = noise_loop(rng, n, {hp(1200), lp(4500)});
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // 3 kHz pad resonance wavering 6 times a second by +-40 Hz (phase deviation 40 / 6).
    const double ph = kTwoPi * 3000 * t + (40.0 / 6.0) * std::sin(kTwoPi * 6 * t);
    const double amp = 0.7 + 0.3 * std::sin(kTwoPi * 2 * t);
    out[i] = static_cast<float>(amp * (std::sin(ph) + 0.25 * std::sin(2 * ph)) + 0.5 * scrape[i]);
  }
  normalise(out);
  return clip("brake_squeal", std::move(out));
}

AudioClipPtr turbo_whistle() {
  Rng rng(701);
  const int n = kRate;
  std::vector<float> hiss = noise_loop(rng, n, {hp(3000)});
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double flutter = 1.0 + 0.08 * std::sin(kTwoPi * 5 * t);
    out[i] = static_cast<float>(flutter * (std::sin(kTwoPi * 4000 * t) + 0.15 * std::sin(kTwoPi * 8000 * t + 0.5)) +
                                0.08 * hiss[i]);
  }
  normalise(out);
  return clip("turbo_whistle", std::move(out));
}

AudioClipPtr boost() {
  Rng rng(801);
  const int n = 2 * kRate;
  std::vector<float> hiss = noise_loop(rng, n, {hp(1800), hp(1800), lp(12000)});
  std::vector<float> out(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    out[i] = static_cast<float>(hiss[i] * (0.9 + 0.1 * std::sin(kTwoPi * 11 * t)));
  }
  normalise(out);
  return clip("boost", std::move(out));
}

}  // namespace engine::synth
