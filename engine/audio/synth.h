#pragma once
// Building blocks for sounds made in code: a seeded noise source, fast sines, decaying partials,
// noise bursts, loops that close without a click, and the last touches of a clip (fades,
// normalising). Everything is deterministic: the same calls give the same samples on every run
// and machine. The game's own sounds are built from these in the layers that use them.
//
// Speed. A clip is a few tens of thousands of samples, each a sum of several sines and decays,
// and clips are made while a scene runs, so the pieces here avoid a libm call per sample:
// sine() reads a table, partials and bursts decay by a constant factor per sample, and
// Oscillator turns a phasor by a fixed step.
//
// All of it runs on the main thread and allocates only the vectors it returns.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/biquad.h"
#include "engine/audio/clip.h"

namespace engine::synth {

inline constexpr int kRate = 48000;  // Hz, every clip made here
inline constexpr double kTwoPi = 6.283185307179586;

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

// sin and cos of x (radians) from a table of 2048 steps a turn and the angle-sum rule for the
// rest, for |x| below 1e7 (half an hour of a 1 kHz phase). Within 2e-15 of std::sin near 0;
// farther out the two part by about 4e-17 * |x| (4e-12 at 1e5), because this one turns by the
// double nearest 2 pi, as the phases handed to it are made. A few times cheaper than libm.
double sine(double x);
double cosine(double x);

// A sine of fixed frequency, stepped one sample at a time by turning a unit phasor: two
// multiplications and additions a sample. Over a million samples it stays within 1e-9 of
// sin(phase + i * step).
class Oscillator {
 public:
  Oscillator(double hz, double phase = 0.0, int rate = kRate);
  double sin() const { return s_; }
  double cos() const { return c_; }
  void step() {
    const double s = s_ * dc_ + c_ * ds_;
    c_ = c_ * dc_ - s_ * ds_;
    s_ = s;
  }

 private:
  double s_, c_, ds_, dc_;
};

int samples_for(double seconds);

// Scales v so that its largest magnitude is `peak`; silence stays silent.
void normalise(std::vector<float>& v, float peak = 0.9f);

// Runs v through one biquad section, from rest.
void filter(std::vector<float>& v, const BiquadCoeffs& c);
BiquadCoeffs lp(float hz, float q = 0.707f);
BiquadCoeffs hp(float hz, float q = 0.707f);

// White noise of n samples, shaped by the sections in order, made to loop: n + fade samples are
// generated (and filtered, so the filters have settled), and the last fade samples are
// crossfaded into the first with equal power, which suits uncorrelated noise.
std::vector<float> noise_loop(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape);
// One-shot noise of n samples, shaped.
std::vector<float> noise(Rng& rng, int n, const std::vector<BiquadCoeffs>& shape);

// Short linear fades at both ends of a one-shot so it starts and stops without a click.
void fade_ends(std::vector<float>& v, double in_s = 0.002, double out_s = 0.02);

// Adds from sample `at` a sine of amplitude amp decaying with time constant tau (s) whose
// frequency glides from f0 to f1 Hz (exponentially, time constant tau_f); it stops once it has
// decayed below 1e-5.
void add_partial(std::vector<float>& v, int at, double f0, double f1, double amp, double tau,
                 double tau_f = 0.05, double phase = 0.0);

// Adds src from sample `at` with amplitude amp, a 0.5 ms attack and a decay with time constant
// tau (s), for at most 8 tau; past the end it stops, or goes on from the start when wrap (a
// transient placed on a loop).
void add_burst(std::vector<float>& v, const std::vector<float>& src, int at, double amp, double tau,
               bool wrap = false);

// The finished clip at kRate.
AudioClipPtr clip(std::string name, std::vector<float> samples);

// ---- the sines, inline -------------------------------------------------------------------------
//
// x = k * (2 pi / N) + r with |r| <= pi / N, so sin x = sin(a) cos(r) + cos(a) sin(r), a the
// table's k-th angle. For |r| <= 1.6e-3 the short series below are exact to double precision
// (the first terms left out are r^7 / 5040 and r^6 / 720, both under 1e-19). The step 2 pi / N is
// split into a head with its low 32 bits of mantissa clear (so that k times it is exact for any k
// below 2^32) and the rest, which keeps r exact for large x as well.
namespace detail {

inline constexpr int kSineSteps = 2048;  // a power of two: the index wraps by masking
struct SineTable {
  double s[kSineSteps];
  double c[kSineSteps];
};
extern const SineTable kSineTable;  // filled at compile time (synth.cpp)

inline constexpr double kStepsPerRadian = kSineSteps / kTwoPi;
inline constexpr double kStepHi = 0x1.921fbp-9;  // 2 pi / 2048 = 0x1.921fb54442d18p-9
inline constexpr double kStepLo = kTwoPi / kSineSteps - kStepHi;

struct Reduced {
  int index;
  double r;
};
inline Reduced reduce(double x) {
  const double u = x * kStepsPerRadian;
  const auto k = static_cast<std::int64_t>(u >= 0.0 ? u + 0.5 : u - 0.5);
  const double kd = static_cast<double>(k);
  return {static_cast<int>(k & (kSineSteps - 1)), (x - kd * kStepHi) - kd * kStepLo};
}
inline double sin_small(double r) {
  const double r2 = r * r;
  return r * (1.0 - r2 * (1.0 / 6.0 - r2 * (1.0 / 120.0)));
}
inline double cos_small(double r) {
  const double r2 = r * r;
  return 1.0 - r2 * (0.5 - r2 * (1.0 / 24.0));
}

}  // namespace detail

inline double sine(double x) {
  const detail::Reduced q = detail::reduce(x);
  return detail::kSineTable.s[q.index] * detail::cos_small(q.r) + detail::kSineTable.c[q.index] * detail::sin_small(q.r);
}
inline double cosine(double x) {
  const detail::Reduced q = detail::reduce(x);
  return detail::kSineTable.c[q.index] * detail::cos_small(q.r) - detail::kSineTable.s[q.index] * detail::sin_small(q.r);
}

}  // namespace engine::synth
