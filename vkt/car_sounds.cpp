// The cars' sounds. Everything is built from the pieces of engine/audio/synth.h: sums of
// harmonics (periodic notes), seeded noise through biquads, decaying partials for impacts, and
// a crossfade that closes noise loops.
//
// Loops repeat exactly: every periodic part has a whole number of cycles over the loop (all its
// frequencies are whole hertz for a 1 s loop, or half hertz for 2 s), transients are placed on
// the loop circularly, and noise is made longer than the loop and its tail crossfaded into its
// head. Waveshaping after that keeps the seam closed because it acts sample by sample.
//
// [SECTION] engine notes
// [SECTION] one-shots: start, gear, crash, blow-off
// [SECTION] loops: beeper, wind, brake, turbo, boost
// [SECTION] the shared set

#include "vkt/car_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/audio/synth.h"

namespace car_sounds {
namespace {

using namespace engine::synth;
using engine::AudioClipPtr;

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

  // The note (harmonics and half orders) and its firing pulse repeat every `period` samples:
  // every component is a whole multiple of f / 2 Hz, so a period holds whole cycles of each
  // (1,600 samples at 30 Hz, 400 at 120 Hz). One period is computed and then repeated.
  const int half_hz = static_cast<int>(f) / 2;
  const int period = kRate / std::gcd(kRate, half_hz);
  std::vector<double> x(period, 0.0);

  // Harmonics of the firing frequency with fixed random phases (a peaky sum of cosines would
  // clip early in the waveshaper), then the half orders.
  const int kmax = std::max(1, std::min(sh.harmonics, static_cast<int>(10000.0 / f)));
  for (int k = 1; k <= kmax; ++k) {
    double a = 1.0 / std::pow(k, sh.tilt);
    if (k == 2 || k == 3) a *= 1.0 + sh.low_boost;
    const double ph = rng.range(0, kTwoPi);
    const double w = kTwoPi * f * k / kRate;
    for (int i = 0; i < period; ++i) x[i] += a * sine(w * i + ph);
  }
  for (double order : {0.5, 1.5, 2.5}) {
    const double a = sh.lump / order;
    const double ph = rng.range(0, kTwoPi);
    const double w = kTwoPi * f * order / kRate;
    for (int i = 0; i < period; ++i) x[i] += a * sine(w * i + ph);
  }
  double peak = 0.0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  std::vector<double> firing(period);  // (0.5 + 0.5 cos(2 pi f t))^4: a pulse at each firing
  for (int i = 0; i < period; ++i) {
    const double c = 0.5 + 0.5 * cosine(kTwoPi * f * i / kRate);
    firing[i] = (c * c) * (c * c);
  }

  // Combustion roughness: band-limited noise gated by each firing.
  std::vector<float> rough = noise_loop(rng, n, {hp(300), lp(std::min(6000.0, f * 40))});
  std::vector<float> out(n);
  Oscillator wobble3(3.0), wobble7(7.0, 1.0);
  const double drive_norm = sh.drive > 0.0 ? 1.0 / std::tanh(1.0 + sh.drive) : 1.0;
  for (int i = 0, j = 0; i < n; ++i, j = j + 1 == period ? 0 : j + 1) {
    double s = x[j] / peak + sh.roughness * 3.0 * firing[j] * rough[i];
    s *= 1.0 + sh.wobble * wobble3.sin() + 0.5 * sh.wobble * wobble7.sin();
    if (sh.drive > 0.0) s = std::tanh(s * (1.0 + sh.drive)) * drive_norm;
    out[i] = static_cast<float>(s);
    wobble3.step();
    wobble7.step();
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
    const double comp = 0.35 + 0.65 * std::sqrt(std::fabs(sine(kTwoPi * 4.5 * t)));
    ph += kTwoPi * (170.0 + 25.0 * comp) / kRate;
    const double s1 = sine(ph), c1 = cosine(ph);
    // sin 2x = 2 sin x cos x, sin 3x = sin x (3 - 4 sin^2 x)
    const double whine = s1 + 0.4 * (2.0 * s1 * c1) + 0.2 * (s1 * (3.0 - 4.0 * s1 * s1));
    out[i] = static_cast<float>(0.45 * comp * whine + 0.15 * comp * grind[i]);
  }
  // The engine catches: a flare to 50 Hz firing that settles to idle at 30 Hz.
  const std::vector<float> rough = noise(rng, n - catch_at, {hp(300), lp(2500)});
  double weight[13];
  for (int k = 1; k <= 12; ++k) weight[k] = 1.0 / std::pow(k, 1.1);
  const double d006 = std::exp(-1.0 / (0.06 * kRate)), d025 = std::exp(-1.0 / (0.25 * kRate)),
               d02 = std::exp(-1.0 / (0.2 * kRate));
  double e006 = 1.0, e025 = 1.0, e02 = 1.0;  // exp(-t / 0.06), exp(-t / 0.25), exp(-t / 0.2)
  ph = 0.0;
  for (int i = catch_at; i < n; ++i) {
    const double t = static_cast<double>(i - catch_at) / kRate;
    const double f = 30.0 + 22.0 * (1.0 - e006) * e025;
    ph += kTwoPi * f / kRate;
    // Twelve harmonics of ph + 0.7 by the recurrence sin(k+1)x = 2 cos x sin kx - sin(k-1)x.
    const double th = ph + 0.7;
    const double two_cos = 2.0 * cosine(th);
    double prev = 0.0, cur = sine(th), s = 0.0;
    for (int k = 1; k <= 12; ++k) {
      s += cur * weight[k];
      const double next = two_cos * cur - prev;
      prev = cur;
      cur = next;
    }
    s += 0.5 * sine(0.5 * ph);
    const double level = std::min(1.0, t / 0.02) * (0.8 + 0.6 * e02);
    out[i] += static_cast<float>(0.5 * level * s + 0.1 * level * rough[i - catch_at]);
    e006 *= d006;
    e025 *= d025;
    e02 *= d02;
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
  const double d3 = std::exp(-3.0 / n), d35 = std::exp(-3.5 / n);
  double e3 = 1.0, e35 = 1.0;  // exp(-3 t), exp(-3.5 t), t from 0 to 1 over the clip
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double fc = f_lo + (f_hi - f_lo) * e3;
    const double g = 2.0 * sine(kTwoPi / 2 * fc / kRate);
    low += g * band;
    const double high = x[i] - low - damp * band;
    band += g * high;
    const double env = std::min(1.0, t * n / (0.008 * kRate)) * e35;
    out[i] = static_cast<float>(env * (band + 0.3 * high));
    e3 *= d3;
    e35 *= d35;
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
    const double s = sine(kTwoPi * 1000 * t) + 0.3 * sine(kTwoPi * 3000 * t) + 0.12 * sine(kTwoPi * 5000 * t);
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
    const double gust = 0.75 + 0.15 * sine(kTwoPi * 0.5 * t) + 0.1 * sine(kTwoPi * 1.5 * t + 2.0);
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
    const double ph = kTwoPi * 3000 * t + (40.0 / 6.0) * sine(kTwoPi * 6 * t);
    const double amp = 0.7 + 0.3 * sine(kTwoPi * 2 * t);
    const double s = sine(ph), c = cosine(ph);
    out[i] = static_cast<float>(amp * (s + 0.25 * (2.0 * s * c)) + 0.5 * scrape[i]);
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
    const double flutter = 1.0 + 0.08 * sine(kTwoPi * 5 * t);
    out[i] = static_cast<float>(flutter * (sine(kTwoPi * 4000 * t) + 0.15 * sine(kTwoPi * 8000 * t + 0.5)) +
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
    out[i] = static_cast<float>(hiss[i] * (0.9 + 0.1 * sine(kTwoPi * 11 * t)));
  }
  normalise(out);
  return clip("boost", std::move(out));
}

// [SECTION] the shared set ----------------------------------------------------------------------

namespace {
// A clip of the set: its length is known now, its samples are made when it is first heard.
AudioClipPtr later(std::string name, double seconds, std::function<AudioClipPtr()> make) {
  return engine::make_clip_on_first_use(std::move(name), samples_for(seconds), kRate, std::move(make));
}
}  // namespace

const Defaults& defaults() {
  static const Defaults set = [] {
    using L = EngineLayer;
    Defaults d;
    d.engine_high = later("engine_high", 1.0, [] { return engine_loop(L::High); });
    d.engine_medium = later("engine_medium", 1.0, [] { return engine_loop(L::Medium); });
    d.engine_low = later("engine_low", 1.0, [] { return engine_loop(L::Low); });
    d.engine_idle = later("engine_idle", 1.0, [] { return engine_loop(L::Idle); });
    d.engine_high_off = later("engine_off", 1.0, [] { return engine_loop(L::OffThrottle, default_base_hz(L::High)); });
    d.engine_medium_off = later("engine_off", 1.0, [] { return engine_loop(L::OffThrottle, default_base_hz(L::Medium)); });
    d.engine_low_off = later("engine_off", 1.0, [] { return engine_loop(L::OffThrottle, default_base_hz(L::Low)); });
    d.engine_start = later("engine_start", 1.6, [] { return engine_start(); });
    // The names are those the makers give their clips.
    for (int v = 0; v < 3; ++v)
      d.gear_shifts.push_back(later("gear_shift_" + std::to_string(v), 0.2, [v] { return gear_shift(v); }));
    const double crash_seconds[] = {0.7, 1.0, 1.4};
    const char* crash_names[] = {"crash_low_", "crash_medium_", "crash_high_"};
    for (CrashSize size : {CrashSize::Low, CrashSize::Medium, CrashSize::High})
      for (int v = 0; v < 2; ++v) {
        const int z = static_cast<int>(size);
        d.crashes.push_back(later(crash_names[z] + std::to_string(v), crash_seconds[z], [size, v] { return crash(size, v); }));
      }
    for (int v = 0; v < 3; ++v)
      d.blow_offs.push_back(later("blow_off_" + std::to_string(v), 0.4 + 0.1 * v, [v] { return blow_off(v); }));
    d.reverse_beeper = later("reverse_beeper", 1.0, [] { return reverse_beeper(); });
    d.wind = later("wind", 2.0, [] { return wind(); });
    d.brake_squeal = later("brake_squeal", 1.0, [] { return brake_squeal(); });
    d.boost = later("boost", 2.0, [] { return boost(); });
    d.turbo_whistle = later("turbo_whistle", 1.0, [] { return turbo_whistle(); });
    return d;
  }();
  return set;
}

}  // namespace car_sounds
