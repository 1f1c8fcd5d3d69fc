// The building blocks of sounds made in code: the table sine and the phasor against the maths
// library, and the decays of partials and bursts against their time constants.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/audio/synth.h"

namespace sy = engine::synth;

namespace {

TEST(SynthBlocks, TableSineMatchesTheMathsLibrary) {
  // Quadrant and table edges, negative angles, a phase a long clip reaches (2 pi * 8 kHz * 2 s,
  // about 1e5), and a sweep. The table turns by the double nearest 2 pi, as the phases are made,
  // so far from 0 the two differ by the rounding of that step times the number of steps:
  // |x| * (2.4e-16 / 2 pi) is about 4e-17 * |x|.
  std::vector<double> xs = {0.0, 1e-9, -1e-9, M_PI / 4, M_PI / 2, M_PI, 1.5 * M_PI, 2 * M_PI,
                            -M_PI / 2, -3.0, 2 * M_PI / 2048 * 0.5, 2 * M_PI / 2048 * 1023.5, 1e5, -1e5 - 0.3};
  for (double x = -50.0; x < 50.0; x += 0.0137) xs.push_back(x);
  for (double x : xs) {
    const double tol = 2e-15 + 6e-17 * std::fabs(x);
    EXPECT_NEAR(sy::sine(x), std::sin(x), tol) << x;
    EXPECT_NEAR(sy::cosine(x), std::cos(x), tol) << x;
  }
}

TEST(SynthBlocks, OscillatorStaysOnItsSine) {
  // A million samples (about 21 s) of 1 kHz from phase 0.3: the phasor keeps to the sine of the
  // accumulated phase and to unit length.
  sy::Oscillator o(1000.0, 0.3);
  const double w = sy::kTwoPi * 1000.0 / sy::kRate;
  double worst = 0.0;
  for (int i = 0; i < 1000000; ++i, o.step())
    if (i % 997 == 0) worst = std::max(worst, std::fabs(o.sin() - std::sin(0.3 + w * i)));
  EXPECT_LT(worst, 1e-9);
  EXPECT_NEAR(o.sin() * o.sin() + o.cos() * o.cos(), 1.0, 1e-9);
}

TEST(SynthBlocks, PartialsAndBurstsDecayByTheirTimeConstants) {
  // A steady 1 kHz partial of amplitude 0.8 and tau 0.1 s: its peaks follow 0.8 exp(-t / tau),
  // so around t = tau they reach 0.8 / e = 0.294; it has stopped (below 1e-5) by
  // tau * ln(0.8 / 1e-5) = 1.13 s.
  std::vector<float> v(sy::samples_for(1.5), 0.0f);
  sy::add_partial(v, 0, 1000.0, 1000.0, 0.8, 0.1);
  auto peak_near = [&](double t) {
    float m = 0.0f;
    for (int i = sy::samples_for(t) - 24; i <= sy::samples_for(t) + 24; ++i) m = std::max(m, std::fabs(v[i]));
    return m;
  };
  EXPECT_NEAR(peak_near(0.1), 0.8 / std::exp(1.0), 0.01);
  EXPECT_NEAR(peak_near(0.3), 0.8 / std::exp(3.0), 0.002);
  for (std::size_t i = sy::samples_for(1.14); i < v.size(); ++i) ASSERT_EQ(v[i], 0.0f) << i;

  // A burst of a constant source placed 10 ms before the end of a loop, tau 5 ms: past its
  // 0.5 ms attack it is amp exp(-t / tau), and the part beyond the end lands at the start.
  // It lasts 8 tau = 1,920 samples, so on a loop of 2,000 no sample is reached twice.
  const int n = 2000, at = n - sy::samples_for(0.010);
  std::vector<float> loop(n, 0.0f), ones(4000, 1.0f);
  sy::add_burst(loop, ones, at, 0.5, 0.005, true);
  EXPECT_NEAR(loop[at + sy::samples_for(0.005)], 0.5 / std::exp(1.0), 1e-4);
  EXPECT_NEAR(loop[sy::samples_for(0.005)], 0.5 * std::exp(-3.0), 1e-4);  // 15 ms after its start
  EXPECT_EQ(loop[at - 1], 0.0f);
  std::vector<float> once(n, 0.0f);
  sy::add_burst(once, ones, at, 0.5, 0.005, false);
  EXPECT_EQ(once[0], 0.0f);
  EXPECT_FLOAT_EQ(once[at + 100], loop[at + 100]);
}

}  // namespace
