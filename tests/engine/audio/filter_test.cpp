// Low- and high-pass filters, measured on what the mixer renders.
#include <gtest/gtest.h>

#include <limits>

#include "engine/audio/biquad.h"
#include "engine/audio/filter.h"
#include "engine/audio/source.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace engine;
using namespace audio_test;

namespace {

// RMS of a looping 2-D tone after settling, with an optional filter on the source's object.
template <class Filter = void, class... Args>
double measured_rms(float hz, Args... filter_args) {
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  SceneObject& o = e.create_object("src");
  auto& s = o.add_component<AudioSource>(tone(hz));
  if constexpr (!std::is_void_v<Filter>) o.add_component<Filter>(filter_args...);
  s.loop = true;
  s.min_distance = s.max_distance = 0;
  s.play();
  e.frame(1.0f / 60);
  const auto out = render(m, kRate / 4);
  return rms(out, 0, kRate / 20, kRate / 4);  // skip 50 ms of the filter settling
}

TEST(AudioFilters, CutWhatLiesOnTheFarSideOfTheCutoff) {
  // Second order: 12 dB per octave beyond the cutoff. 8 kHz is 1.4 octaves above 3 kHz and
  // 500 Hz is 2.6 octaves below it, so each must lose at least 12 dB on its stopped side and
  // stay within 1 dB on its passed side (Q = 1 bumps near the cutoff by ~0.5 dB only).
  struct Case { bool high; float cutoff, hz; double min_db, max_db; };
  const Case cases[] = {
      {false, 3000, 8000, -200, -12}, {false, 3000, 500, -1, 1},
      {true, 3000, 500, -200, -12},   {true, 3000, 8000, -1, 1},
      // The turbo's high-pass: 10 kHz with resonance 10 rings at the cutoff (+20 dB = Q) and
      // leaves a 2 kHz rumble 28 dB lower or more.
      {true, 10000, 2000, -200, -28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.high ? "high" : "low") << "-pass " << c.cutoff << " at " << c.hz);
    const double dry = measured_rms(c.hz);
    const double wet = c.high ? (c.cutoff == 10000 ? measured_rms<AudioHighPassFilter>(c.hz, c.cutoff, 10.0f)
                                                   : measured_rms<AudioHighPassFilter>(c.hz, c.cutoff, 1.0f))
                              : measured_rms<AudioLowPassFilter>(c.hz, c.cutoff);
    EXPECT_GE(db(wet / dry), c.min_db);
    EXPECT_LE(db(wet / dry), c.max_db);
  }
}

TEST(AudioFilters, ResonanceRaisesTheCutoff) {
  // At the cutoff the cookbook section's gain is exactly Q.
  for (float q : {0.707f, 1.0f, 10.0f}) {
    EXPECT_NEAR(biquad_magnitude(design_high_pass(10000, q, kRate), 10000, kRate), q, q * 0.01f);
    EXPECT_NEAR(biquad_magnitude(design_low_pass(3000, q, kRate), 3000, kRate), q, q * 0.01f);
  }
}

TEST(AudioFilters, ADisabledFilterIsBypassed) {
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  SceneObject& o = e.create_object("src");
  auto& s = o.add_component<AudioSource>(tone(8000));
  auto& lp = o.add_component<AudioLowPassFilter>(200.0f);
  s.loop = true;
  s.min_distance = s.max_distance = 0;
  s.play();
  lp.set_enabled(false);
  e.frame(1.0f / 60);
  EXPECT_NEAR(rms(render(m, 4800), 0, 0, 4800), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(AudioFilters, AbsurdSettingsStayStableAndFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float cutoffs[] = {nan, -100, 0, 1, 1e9f, inf, -inf};
  const float qs[] = {nan, 0, -1, 1e6f, inf};
  for (float cutoff : cutoffs)
    for (float q : qs)
      for (bool high : {false, true}) {
        const BiquadCoeffs c = high ? design_high_pass(cutoff, q, kRate) : design_low_pass(cutoff, q, kRate);
        // Stable: both poles inside the unit circle (|a2| < 1 and |a1| < 1 + a2).
        EXPECT_TRUE(std::fabs(c.a2) < 1.0f && std::fabs(c.a1) < 1.0f + c.a2)
            << (high ? "high" : "low") << " cutoff " << cutoff << " q " << q;
      }
  // And through the mixer, several at once on one loud source.
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  SceneObject& o = e.create_object("src");
  auto& s = o.add_component<AudioSource>(tone(50, 1.0f));
  o.add_component<AudioHighPassFilter>(nan, inf);
  o.add_component<AudioLowPassFilter>(-inf);
  o.add_component<AudioHighPassFilter>(1e9f, 1e6f);
  o.add_component<AudioLowPassFilter>(1.0f);
  o.add_component<AudioLowPassFilter>(nan);  // a fifth one is ignored
  s.loop = true;
  s.min_distance = s.max_distance = 0;
  s.play();
  for (int i = 0; i < 10; ++i) {
    e.frame(1.0f / 60);
    ASSERT_TRUE(all_finite_in_range(render(m, 4800)));
  }
}

// A filter added to a source that already plays is heard from the next frame on, and one
// destroyed stops being heard: a 4 kHz tone through a 200 Hz low-pass loses about 26 dB
// (12 dB per octave, over four and a bit octaves).
TEST(AudioFilters, AFilterAddedOrRemovedWhilePlayingIsHeardFromTheNextFrame) {
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  SceneObject& o = e.create_object("src");
  auto& s = o.add_component<AudioSource>(tone(4000.0f));
  s.loop = true;
  s.min_distance = s.max_distance = 0;
  s.play();
  auto heard = [&] {
    e.frame(1.0f / 60);
    const auto out = render(m, kRate / 4);
    return rms(out, 0, kRate / 20, kRate / 4);
  };
  const double open = heard();
  auto& f = o.add_component<AudioLowPassFilter>(200.0f);
  const double muffled = heard();
  EXPECT_LT(db(muffled / open), -20.0);
  e.destroy(f);
  heard();  // the filter goes at the end of this frame
  EXPECT_NEAR(db(heard() / open), 0.0, 0.5);
}

}  // namespace
