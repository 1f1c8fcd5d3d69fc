// Play heads on the main thread's clock: when a source stops, what pitch and pause do to time.
#include <gtest/gtest.h>

#include "engine/audio/mixer.h"
#include "engine/audio/source.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace engine;
using namespace audio_test;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Frames until the source reports it is no longer playing, as seconds (capped at 10 s).
double seconds_until_stopped(Engine& e, AudioSource& s) {
  int frames = 0;
  while (s.playing() && frames < 600) {
    e.frame(kDt);
    ++frames;
  }
  return frames * kDt;
}

AudioSource& add_source(Engine& e, AudioClipPtr clip) {
  auto& s = e.create_object("src").add_component<AudioSource>(std::move(clip));
  s.min_distance = s.max_distance = 0;
  return s;
}

TEST(AudioSource, AOneShotStopsAfterItsLengthOverPitch) {
  // A 0.5 s clip lasts 0.5 / pitch. The head starts moving on the frame after play(), so the
  // source reports stopped one frame later than the ideal time at most (plus one for rounding).
  struct Case { float pitch; int clip_rate; double seconds; };
  const Case cases[] = {{1, kRate, 0.5}, {2, kRate, 0.25}, {0.5f, kRate, 1.0}, {1, 22050, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " rate " << c.clip_rate);
    Engine e;
    AudioSource& s = add_source(e, make_clip("half", std::vector<float>(c.clip_rate / 2, 0.1f), c.clip_rate));
    s.pitch = c.pitch;
    s.play();
    EXPECT_TRUE(s.playing());
    const double t = seconds_until_stopped(e, s);
    EXPECT_GE(t, c.seconds);
    EXPECT_LE(t, c.seconds + 2 * kDt);
    EXPECT_EQ(s.time(), 0.0);
  }
}

TEST(AudioSource, LoopsWrapAndPitchZeroHolds) {
  Engine e;
  AudioSource& looped = add_source(e, level(0.1f, 0.25));
  looped.loop = true;
  looped.play();
  AudioSource& held = add_source(e, level(0.1f, 0.25));
  held.pitch = 0.0f;
  held.play();
  for (int i = 0; i < 121; ++i) e.frame(kDt);  // 2 s of movement after the first frame
  EXPECT_TRUE(looped.playing());
  EXPECT_NEAR(looped.time(), 0.0, 1e-6);       // 2 s is a whole number of 0.25 s loops
  EXPECT_TRUE(held.playing());
  EXPECT_EQ(held.time(), 0.0);
}

TEST(AudioSource, SoundRunsOnTheUnscaledClock) {
  // The game pauses with time scale 0; sound keeps going unless the game pauses the mixer.
  Engine e;
  e.time().time_scale = 0.0f;
  AudioSource& s = add_source(e, level(0.1f, 0.5));
  s.play();
  EXPECT_LE(seconds_until_stopped(e, s), 0.5 + 2 * kDt);
}

TEST(AudioSource, NothingToPlayMeansNotPlaying) {
  Engine e;
  AudioSource& none = add_source(e, nullptr);
  none.play();
  EXPECT_FALSE(none.playing());
  AudioSource& empty = add_source(e, make_clip("empty", {}, kRate));
  empty.loop = true;
  empty.play();
  EXPECT_FALSE(empty.playing());
  e.frame(kDt);
  EXPECT_EQ(e.service<AudioMixer>().published_voice_count(), 0);
}

TEST(AudioSource, SetTimeClampsOrWraps) {
  Engine e;
  AudioSource& s = add_source(e, level(0.1f, 1.0));
  struct Case { bool loop; double set, expect; };
  const Case cases[] = {{false, 0.25, 0.25}, {false, -3, 0}, {false, 7, 1.0},
                        {true, 1.25, 0.25},  {true, -0.25, 0.75},
                        {false, std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    s.loop = c.loop;
    s.set_time(c.set);
    EXPECT_NEAR(s.time(), c.expect, 1e-9) << "loop " << c.loop << " set " << c.set;
  }
}

TEST(AudioSource, ADisabledSourceIsSilentAndHoldsItsPlace) {
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  AudioSource& s = add_source(e, level(0.5f, 2.0));
  s.play();
  for (int i = 0; i < 31; ++i) e.frame(kDt);
  const double t = s.time();
  EXPECT_NEAR(t, 0.5, 1e-6);
  s.object().set_active(false);
  for (int i = 0; i < 30; ++i) e.frame(kDt);
  EXPECT_EQ(m.published_voice_count(), 0);
  EXPECT_EQ(s.time(), t);
  s.object().set_active(true);
  e.frame(kDt);
  EXPECT_EQ(m.published_voice_count(), 1);
  EXPECT_GT(s.time(), t);
}

TEST(AudioSource, DestroyedSourcesLeaveTheMix) {
  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
  AudioSource& s = add_source(e, level(0.5f));
  s.loop = true;
  s.play();
  e.frame(kDt);
  EXPECT_FLOAT_EQ(render(m, 512)[800], 0.5f);
  e.destroy(s.object());
  e.frame(kDt);
  e.frame(kDt);
  EXPECT_EQ(m.published_voice_count(), 0);
  EXPECT_EQ(rms(render(m, 512), 0, 0, 512), 0.0);
}

}  // namespace
