// The clips made in code: usable levels, the lengths the car relies on, closed loops, and the
// same samples on every run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "vkt/car_sounds.h"

using namespace engine;
namespace sy = car_sounds;

namespace {

struct ClipCase {
  std::string what;
  std::function<AudioClipPtr()> make;
  double seconds;  // expected length
  bool loop;
};

const std::vector<ClipCase>& all_clips() {
  static const std::vector<ClipCase> cases = {
      {"idle", [] { return sy::engine_loop(sy::EngineLayer::Idle); }, 1.0, true},
      {"low", [] { return sy::engine_loop(sy::EngineLayer::Low); }, 1.0, true},
      {"medium", [] { return sy::engine_loop(sy::EngineLayer::Medium); }, 1.0, true},
      {"high", [] { return sy::engine_loop(sy::EngineLayer::High); }, 1.0, true},
      {"off", [] { return sy::engine_loop(sy::EngineLayer::OffThrottle); }, 1.0, true},
      {"start", [] { return sy::engine_start(); }, 1.6, false},
      {"gear0", [] { return sy::gear_shift(0); }, 0.2, false},
      {"gear2", [] { return sy::gear_shift(2); }, 0.2, false},
      {"beeper", [] { return sy::reverse_beeper(); }, 1.0, true},
      {"wind", [] { return sy::wind(); }, 2.0, true},
      {"brake", [] { return sy::brake_squeal(); }, 1.0, true},
      {"crash low", [] { return sy::crash(sy::CrashSize::Low); }, 0.7, false},
      {"crash medium", [] { return sy::crash(sy::CrashSize::Medium, 1); }, 1.0, false},
      {"crash high", [] { return sy::crash(sy::CrashSize::High, 2); }, 1.4, false},
      {"turbo", [] { return sy::turbo_whistle(); }, 1.0, true},
      {"boost", [] { return sy::boost(); }, 2.0, true},
      {"blow0", [] { return sy::blow_off(0); }, 0.4, false},
      {"blow2", [] { return sy::blow_off(2); }, 0.6, false},
  };
  return cases;
}

TEST(Synth, EveryClipIsUsableAndClosesCleanly) {
  for (const ClipCase& c : all_clips()) {
    SCOPED_TRACE(c.what);
    const AudioClipPtr clip = c.make();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->sample_rate(), 48000);
    EXPECT_NEAR(clip->length(), c.seconds, 1e-3);
    const auto& s = clip->samples();
    float peak = 0.0f, max_step = 0.0f;
    for (std::size_t i = 0; i < s.size(); ++i) {
      ASSERT_TRUE(std::isfinite(s[i]));
      peak = std::max(peak, std::fabs(s[i]));
      if (i > 0) max_step = std::max(max_step, std::fabs(s[i] - s[i - 1]));
    }
    EXPECT_NEAR(peak, 0.9f, 1e-3f);
    if (c.loop) {
      // Seamless: the jump from the last sample back to the first is no bigger than the steps
      // inside the clip (a 0.1 step on a smooth engine note would already be a click).
      EXPECT_LE(std::fabs(s.front() - s.back()), max_step);
    } else {
      // One-shots start and end at silence.
      EXPECT_LT(std::fabs(s.front()), 0.01f);
      EXPECT_LT(std::fabs(s.back()), 0.01f);
    }
  }
}

TEST(Synth, TheSameCallGivesTheSameSamplesAndVariantsDiffer) {
  for (const ClipCase& c : all_clips()) EXPECT_EQ(c.make()->samples(), c.make()->samples()) << c.what;
  EXPECT_NE(sy::gear_shift(0)->samples(), sy::gear_shift(1)->samples());
  EXPECT_NE(sy::crash(sy::CrashSize::Low, 0)->samples(), sy::crash(sy::CrashSize::Low, 1)->samples());
  EXPECT_EQ(sy::crash(sy::CrashSize::Low, 3)->samples(), sy::crash(sy::CrashSize::Low, 0)->samples());
  EXPECT_EQ(sy::blow_off(-1)->samples(), sy::blow_off(2)->samples());
}

// Power of x at frequency hz (Goertzel), in dB.
double power_db(const std::vector<float>& x, double hz) {
  const double w = 2.0 * M_PI * hz / 48000.0, k = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s0 = v + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 10.0 * std::log10(s1 * s1 + s2 * s2 - k * s1 * s2 + 1e-30);
}

TEST(Synth, EngineNotesSitOnTheirBaseFrequency) {
  // The note's fundamental stands at least 20 dB over the gap between harmonics (1.25 x base:
  // neither a harmonic nor a half order). A base frequency is rounded to whole even hertz so
  // the loop closes; NaN or a negative base uses the layer's usual one.
  struct Case { sy::EngineLayer layer; float asked; double hz; };
  const Case cases[] = {{sy::EngineLayer::Idle, 0, 30},   {sy::EngineLayer::Low, 0, 60},
                        {sy::EngineLayer::High, 0, 120},  {sy::EngineLayer::Medium, 71, 72},
                        {sy::EngineLayer::OffThrottle, -5, 80},
                        {sy::EngineLayer::Low, std::numeric_limits<float>::quiet_NaN(), 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << static_cast<int>(c.layer) << " asked " << c.asked);
    const AudioClipPtr clip = sy::engine_loop(c.layer, c.asked);
    const auto& s = clip->samples();
    EXPECT_GT(power_db(s, c.hz) - power_db(s, 1.25 * c.hz), 20.0);
  }
}

}  // namespace

namespace {

TEST(CarSounds, TheSharedSetIsMadeOnceAndHoldsTheRightClips) {
  // Every car takes its sounds from one set, made on the first call; each slot holds the clip
  // its name says (a slot wired to the wrong maker would play, say, the idle note at full throttle).
  const sy::Defaults& d = sy::defaults();
  EXPECT_EQ(&d, &sy::defaults());
  EXPECT_EQ(d.engine_high, sy::defaults().engine_high);  // the same clip object, not a copy
  using L = sy::EngineLayer;
  struct Slot { const char* what; AudioClipPtr shared; std::function<AudioClipPtr()> make; };
  const Slot slots[] = {
      {"high", d.engine_high, [] { return sy::engine_loop(L::High); }},
      {"medium", d.engine_medium, [] { return sy::engine_loop(L::Medium); }},
      {"low", d.engine_low, [] { return sy::engine_loop(L::Low); }},
      {"idle", d.engine_idle, [] { return sy::engine_loop(L::Idle); }},
      {"high off", d.engine_high_off, [] { return sy::engine_loop(L::OffThrottle, 120); }},
      {"medium off", d.engine_medium_off, [] { return sy::engine_loop(L::OffThrottle, 90); }},
      {"low off", d.engine_low_off, [] { return sy::engine_loop(L::OffThrottle, 60); }},
      {"start", d.engine_start, [] { return sy::engine_start(); }},
      {"beeper", d.reverse_beeper, [] { return sy::reverse_beeper(); }},
      {"wind", d.wind, [] { return sy::wind(); }},
      {"brake", d.brake_squeal, [] { return sy::brake_squeal(); }},
      {"boost", d.boost, [] { return sy::boost(); }},
      {"turbo", d.turbo_whistle, [] { return sy::turbo_whistle(); }},
      {"gear 2", d.gear_shifts.at(2), [] { return sy::gear_shift(2); }},
      {"crash medium 1", d.crashes.at(3), [] { return sy::crash(sy::CrashSize::Medium, 1); }},
      {"crash high 0", d.crashes.at(4), [] { return sy::crash(sy::CrashSize::High, 0); }},
      {"blow-off 1", d.blow_offs.at(1), [] { return sy::blow_off(1); }},
  };
  for (const Slot& s : slots) {
    ASSERT_TRUE(s.shared) << s.what;
    const AudioClipPtr made = s.make();
    EXPECT_EQ(s.shared->name(), made->name()) << s.what;
    EXPECT_EQ(s.shared->samples(), made->samples()) << s.what;
  }
  EXPECT_EQ(d.gear_shifts.size(), 3u);
  EXPECT_EQ(d.crashes.size(), 6u);
  EXPECT_EQ(d.blow_offs.size(), 3u);
}

}  // namespace
