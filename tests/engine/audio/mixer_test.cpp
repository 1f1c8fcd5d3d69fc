// The mixer seen from outside: what a source sounds like after a frame has published it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "engine/audio/listener.h"
#include "engine/audio/mixer.h"
#include "engine/audio/source.h"
#include "engine/audio/wav.h"
#include "engine/platform/log.h"
#include "tests/engine/audio/audio_test_util.h"

using namespace engine;
using namespace audio_test;

namespace {

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override { set_log_quiet(true); clear_log(); }
  void TearDown() override { set_log_quiet(false); }

  AudioSource& source(AudioClipPtr clip, Vec3 at = {0, 0, 0}, float mn = 0, float mx = 0) {
    SceneObject& o = e.create_object("src");
    o.node().set_position(at);
    auto& s = o.add_component<AudioSource>(std::move(clip));
    s.loop = true;
    s.min_distance = mn;
    s.max_distance = mx;
    s.doppler_level = 0;
    s.play();
    return s;
  }
  AudioListener& listener(Vec3 at = {0, 0, 0}, float yaw = 0) {
    SceneObject& o = e.create_object("ears");
    o.node().set_position(at);
    o.node().set_rotation(euler(0, yaw, 0));
    return o.add_component<AudioListener>();
  }
  void frame() { e.frame(1.0f / 60.0f); }

  Engine e;
  AudioMixer& m = e.service<AudioMixer>();
};

TEST_F(Mixer, DistanceAttenuationIsLinearBetweenMinAndMax) {
  // Level 0.5 clip, min 5 m, max 50 m, straight ahead of the listener (no pan):
  // inside 5 m full, at 27.5 m half way ((27.5 - 5) / 45 = 0.5), silent from 50 m on.
  struct Case { float distance, mn, mx, gain; };
  const Case cases[] = {
      {0, 5, 50, 1},      {5, 5, 50, 1},   {27.5f, 5, 50, 0.5f}, {50, 5, 50, 0},
      {80, 5, 50, 0},     {1000, 0, 0, 1},  // both 0: 2-D, distance ignored
      {0.3f, 0.1f, 0.5f, 0.5f},             // the turbo's tiny range
      {3, 5, 5, 1},       {6, 5, 5, 0},     // max == min: a hard edge
  };
  listener();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " min " << c.mn << " max " << c.mx);
    AudioSource& s = source(level(0.5f), {0, 0, c.distance}, c.mn, c.mx);
    frame();
    const auto out = render(m, 512);
    EXPECT_NEAR(out[2 * 300], 0.5f * c.gain, 1e-4f);
    EXPECT_NEAR(out[2 * 300 + 1], 0.5f * c.gain, 1e-4f);
    e.destroy(s.object());
    frame();
  }
}

TEST_F(Mixer, PanFollowsTheListenersRightEar) {
  // A source 10 m to the world's +X. Listener facing +Z: its right ear (full) and left at
  // 1 - 0.8 = 0.2. Turned 180 degrees the ears swap; turned 90 (its right is -Z) it is ahead.
  struct Case { float yaw, left, right; };
  const Case cases[] = {{0, 0.2f, 1.0f}, {180, 1.0f, 0.2f}, {90, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw);
    Engine local;
    AudioMixer& mx = local.service<AudioMixer>();
    SceneObject& ears = local.create_object("ears");
    ears.node().set_rotation(euler(0, c.yaw, 0));
    ears.add_component<AudioListener>();
    SceneObject& o = local.create_object("src");
    o.node().set_position({10, 0, 0});
    auto& s = o.add_component<AudioSource>(level(0.5f));
    s.loop = true;
    s.min_distance = 20;
    s.max_distance = 40;
    s.play();
    local.frame(1.0f / 60);
    const auto out = render(mx, 512);
    EXPECT_NEAR(out[600], 0.5f * c.left, 1e-3f);
    EXPECT_NEAR(out[601], 0.5f * c.right, 1e-3f);
  }
}

TEST_F(Mixer, ListenerVolumeScalesEverythingAndZeroIsSilence) {
  source(tone(440));
  set_listener_volume(0.0f);
  EXPECT_EQ(listener_volume(), 0.0f);
  frame();
  // The first block ramps from the previous master gain (1 at start); after it, silence.
  auto out = render(m, 4800);
  EXPECT_EQ(rms(out, 0, AudioMixer::kBlock, 4800), 0.0);
  EXPECT_EQ(rms(out, 1, AudioMixer::kBlock, 4800), 0.0);

  set_listener_volume(1.0f);
  frame();
  out = render(m, 4800);
  EXPECT_NEAR(rms(out, 0, 1000, 4800), 0.5 / std::sqrt(2.0), 0.01);

  set_listener_volume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(m.listener_volume(), 0.0f);
  set_listener_volume(7.0f);
  EXPECT_EQ(m.listener_volume(), 1.0f);
}

TEST_F(Mixer, BusGainsScaleTheirSourcesAndTheMasterGainJoinsTheListenerVolume) {
  // Two level-0.5 sources, one on bus 0 and one on bus 1, both 2-D: 0.5 + 0.5 = 1.0 at full gains
  // (the limiter bends it; so the cases stay below its 0.7 threshold with one side quietened).
  AudioSource& a = source(level(0.3f));
  AudioSource& b = source(level(0.3f));
  b.bus = 1;
  struct Case { float master, bus0, bus1, listener, expected; };
  const Case cases[] = {
      {1, 1, 1, 1, 0.6f},        // 0.3 + 0.3
      {1, 0, 1, 1, 0.3f},        // bus 0 silent: only b
      {1, 1, 0.5f, 1, 0.45f},    // 0.3 + 0.3 * 0.5
      {0.5f, 1, 1, 1, 0.3f},     // the master halves the mix
      {0.5f, 1, 1, 0.5f, 0.15f}, // and the listener volume halves it again: neither overwrites the other
      {0, 1, 1, 1, 0.0f},        // master 0 is silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " buses " << c.bus0 << "/" << c.bus1 << " listener "
                                    << c.listener);
    m.set_master_gain(c.master);
    m.set_bus_gain(0, c.bus0);
    m.set_bus_gain(1, c.bus1);
    set_listener_volume(c.listener);
    frame();
    const auto out = render(m, 2048);  // past the one-block ramp
    EXPECT_NEAR(out[2 * 1500], c.expected, 1e-4f);
  }
  // Out of range is clamped, NaN silent, an unknown bus ignored; a source on a bus that does not
  // exist is heard through bus 0.
  m.set_master_gain(3.0f);
  EXPECT_EQ(m.master_gain(), 1.0f);
  m.set_bus_gain(1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(m.bus_gain(1), 0.0f);
  m.set_bus_gain(AudioMixer::kBusCount, 0.5f);
  m.set_bus_gain(-1, 0.5f);
  EXPECT_EQ(m.bus_gain(AudioMixer::kBusCount), 0.0f);
  m.set_bus_gain(0, 0.5f);
  set_listener_volume(1.0f);
  b.bus = 99;
  frame();
  const auto out = render(m, 2048);
  EXPECT_NEAR(out[2 * 1500], 0.3f, 1e-4f) << "both at bus 0's half gain";
  (void)a;
}

TEST_F(Mixer, PitchScalesTheFrequency) {
  // A 440 Hz tone: 440 rising zero crossings a second at pitch 1. A clip recorded at 24 kHz
  // plays at its own rate, so at pitch 1 it is still 440 Hz.
  struct Case { float pitch; int clip_rate; double hz; };
  const Case cases[] = {{1, kRate, 440}, {2, kRate, 880}, {0.5f, kRate, 220}, {1.5f, 24000, 660}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " clip rate " << c.clip_rate);
    AudioSource& s = source(tone(440, 0.5f, c.clip_rate));
    s.pitch = c.pitch;
    frame();
    const auto out = render(m, kRate / 2);
    EXPECT_NEAR(crossings_per_second(out, 0, kRate / 2), c.hz, c.hz * 0.01);
    e.destroy(s.object());
    frame();
  }
}

TEST_F(Mixer, DopplerRaisesAnApproachingSourceAndLowersARecedingOne) {
  // The source moves 34.3 m/s along the line to a still listener 100 m away:
  // approaching 343 / (343 - 34.3) = 1.111, receding 343 / (343 + 34.3) = 0.909.
  // With doppler level 0 the pitch does not change.
  struct Case { float speed, level; double factor; };
  const Case cases[] = {{34.3f, 1, 343.0 / 308.7}, {-34.3f, 1, 343.0 / 377.3}, {34.3f, 0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << " level " << c.level);
    Engine local;
    AudioMixer& mx = local.service<AudioMixer>();
    local.create_object("ears").add_component<AudioListener>();
    SceneObject& o = local.create_object("src");
    o.node().set_position({0, 0, 100});
    auto& s = o.add_component<AudioSource>(tone(440));
    s.loop = true;
    s.min_distance = 200;
    s.max_distance = 300;
    s.doppler_level = c.level;
    s.play();
    const float dt = 1.0f / 60;
    local.frame(dt);
    o.node().set_position({0, 0, 100 - c.speed * dt});  // +speed moves towards the listener
    local.frame(dt);
    const auto out = render(mx, kRate / 2);
    EXPECT_NEAR(crossings_per_second(out, 0, kRate / 2), 440 * c.factor, 440 * c.factor * 0.01);
  }
}

TEST_F(Mixer, RendersThePublishedSnapshotNotTheLiveSource) {
  AudioSource& s = source(level(0.5f));
  frame();
  auto out = render(m, 512);
  EXPECT_FLOAT_EQ(out[2 * 400], 0.5f);

  // Changed after publishing: the mixer still plays what was published.
  s.volume = 0.0f;
  s.pitch = 0.0f;
  out = render(m, 512);
  EXPECT_FLOAT_EQ(out[2 * 400], 0.5f);

  // The next frame publishes the change; it ramps in over the first block.
  frame();
  out = render(m, 512);
  EXPECT_EQ(out[2 * 400], 0.0f);

  // A new clip is heard only once published too.
  s.volume = 1.0f;
  s.pitch = 1.0f;
  frame();
  s.set_clip(level(-0.25f));
  s.play();
  out = render(m, 512);
  EXPECT_FLOAT_EQ(out[2 * 400], 0.5f);
  frame();
  out = render(m, 512);
  EXPECT_FLOAT_EQ(out[2 * 400], -0.25f);
}

TEST_F(Mixer, ManySmallRendersEqualOneLargeRender) {
  // The voices carry their play heads and filter state from call to call, so the callback's
  // buffer size never changes the sound.
  auto run = [](int chunk) {
    Engine local;
    AudioMixer& mx = local.service<AudioMixer>();
    SceneObject& o = local.create_object("src");
    auto& s = o.add_component<AudioSource>(tone(333));
    o.add_component<AudioLowPassFilter>(1000.0f);
    s.loop = true;
    s.min_distance = s.max_distance = 0;
    s.pitch = 1.37f;
    s.play();
    local.frame(1.0f / 60);
    std::vector<float> all(2 * 9600);
    for (int at = 0; at < 9600; at += chunk) mx.render(all.data() + 2 * at, std::min(chunk, 9600 - at));
    return all;
  };
  const auto whole = run(9600);
  for (int chunk : {1, 100, 441, 512}) EXPECT_EQ(run(chunk), whole) << "chunk " << chunk;
}

TEST_F(Mixer, DegenerateSettingsNeverProduceNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SceneObject& ears = e.create_object("ears");
  ears.add_component<AudioListener>();
  struct Case { float volume, pitch, mn, mx, doppler; Vec3 at; };
  const Case cases[] = {
      {nan, 1, 1, 10, 1, {0, 0, 1}},   {1, nan, 1, 10, 1, {0, 0, 1}},  {1, inf, 1, 10, 1, {0, 0, 1}},
      {1, -3, 1, 10, 1, {0, 0, 1}},    {inf, 1, 1, 10, 1, {0, 0, 1}},  {1, 1, nan, nan, 1, {0, 0, 1}},
      {1, 1, -5, -1, 1, {0, 0, 1}},    {1, 1, 1, 10, nan, {0, 0, 1}},  {1, 1, 1, 10, inf, {0, 0, 1}},
      {1, 1, 1, 10, 1, {nan, 0, 0}},   {1, 1, 1, inf, 1, {0, 0, inf}}, {1, 1e-30f, 1, 10, 1, {0, 0, 0}},
  };
  std::vector<AudioSource*> all;
  for (const Case& c : cases) {
    AudioSource& s = source(tone(1000, 1.0f), c.at, c.mn, c.mx);
    s.volume = c.volume;
    s.pitch = c.pitch;
    s.doppler_level = c.doppler;
    all.push_back(&s);
  }
  // Clips that hold nothing usable: empty, one sample, NaN samples, a broken sample rate.
  for (AudioClipPtr clip : {make_clip("empty", {}, kRate), make_clip("one", {0.7f}, kRate),
                            make_clip("nan", {nan, inf, -inf, 0.5f}, kRate), make_clip("rate", {0.5f, -0.5f}, -7)}) {
    AudioSource& s = source(clip);
    EXPECT_EQ(s.playing(), !clip->empty()) << clip->name();
    s.pitch = 3.7f;
  }
  for (int f = 0; f < 5; ++f) {
    ears.node().set_position({f * 1000.0f, nan, 0});  // a broken listener too
    frame();
    const auto out = render(m, 2048);
    ASSERT_TRUE(all_finite_in_range(out)) << "frame " << f;
  }
  for (AudioSource* s : all) EXPECT_TRUE(std::isfinite(s->time()));
}

TEST_F(Mixer, AOneShotFallsSilentAtItsEndEvenBeforeTheNextFrame) {
  AudioSource& s = source(level(0.5f, 0.01));  // 480 samples
  s.loop = false;
  frame();
  const auto out = render(m, 2048);
  EXPECT_FLOAT_EQ(out[2 * 470], 0.5f);
  EXPECT_EQ(rms(out, 0, 481, 2048), 0.0);
}

TEST_F(Mixer, PauseHoldsEverySourceAndSilencesTheOutput) {
  AudioSource& s = source(level(0.5f, 2.0));
  s.loop = false;
  frame();
  const double before = s.time();
  m.set_paused(true);
  for (int i = 0; i < 120; ++i) frame();
  EXPECT_TRUE(s.playing());
  EXPECT_DOUBLE_EQ(s.time(), before);
  EXPECT_EQ(rms(render(m, 1024), 0, 0, 1024), 0.0);
  m.set_paused(false);
  frame();
  EXPECT_GT(s.time(), before);
  EXPECT_FLOAT_EQ(render(m, 1024)[2 * 500], 0.5f);
}

TEST_F(Mixer, TooManySourcesAreDroppedWithOneLogLine) {
  for (int i = 0; i < AudioMixer::kMaxVoices + 20; ++i) source(level(0.001f));
  frame();
  frame();
  EXPECT_EQ(m.published_voice_count(), AudioMixer::kMaxVoices);
  EXPECT_TRUE(log_contains("Audio: too many sources playing; the extra ones are not heard.", LogLevel::Error));
  EXPECT_TRUE(all_finite_in_range(render(m, 512)));
}

// The snapshot walks only the sources that play. Which of them the cap keeps must still be the
// first registered, whatever order they started in: here the first source registered starts
// last, and it is the only one with a sound, so it is heard only if it is kept.
TEST_F(Mixer, TheCapKeepsTheFirstRegisteredSourcesWhateverOrderTheyStartIn) {
  std::vector<AudioSource*> all;
  all.push_back(&source(level(0.5f)));
  for (int i = 0; i < AudioMixer::kMaxVoices; ++i) all.push_back(&source(level(0.0f)));
  for (AudioSource* s : all) s->stop();
  frame();
  EXPECT_EQ(m.published_voice_count(), 0);
  for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->play();
  frame();
  EXPECT_EQ(m.published_voice_count(), AudioMixer::kMaxVoices);
  EXPECT_FLOAT_EQ(render(m, 512)[2 * 300], 0.5f);
}

// What the snapshot walks: the registered sources that play, and those stopped since the last
// snapshot until it has seen them; a source played while switched off joins when switched on.
TEST_F(Mixer, OnlyThePlayingSourcesAreWalked) {
  AudioSource& a = source(level(0.25f));
  AudioSource& b = source(level(0.25f));
  AudioSource& c = source(level(0.25f));
  b.stop();
  c.stop();
  frame();
  EXPECT_EQ(m.listed_count(), 1u);
  b.play();
  b.play();  // playing again does not list it twice
  EXPECT_EQ(m.listed_count(), 2u);
  a.stop();
  EXPECT_EQ(m.listed_count(), 2u);
  frame();
  EXPECT_EQ(m.listed_count(), 1u);
  EXPECT_EQ(m.published_voice_count(), 1);

  b.set_enabled(false);  // leaves at once
  EXPECT_EQ(m.listed_count(), 0u);
  c.set_enabled(false);
  c.play();
  EXPECT_EQ(m.listed_count(), 0u);
  c.set_enabled(true);
  EXPECT_EQ(m.listed_count(), 1u);
  frame();
  EXPECT_EQ(m.published_voice_count(), 1);
  EXPECT_FLOAT_EQ(render(m, 512)[2 * 300], 0.25f);

  e.destroy(c.object());  // gone at the end of the frame
  frame();
  EXPECT_EQ(m.listed_count(), 0u);
  frame();
  EXPECT_EQ(m.published_voice_count(), 0);
}

// The mixer keeps each playing source's node beside it: the source must still be heard where
// its object is after the parents above it move or change, and leave the mix with them.
TEST_F(Mixer, APlayingSourceIsHeardWhereItsObjectIsWhateverHappensAboveIt) {
  // Level 0.5, min 5 m, max 50 m, straight ahead: gain 1 at 5 m, 0.5 at 27.5 m, 0 at 50 m.
  listener();
  SceneObject& first = e.create_object("first parent");
  SceneObject& second = e.create_object("second parent");
  second.node().set_position({0, 0, 22.5f});
  AudioSource& s = source(level(0.5f), {0, 0, 27.5f}, 5, 50);
  s.object().node().set_parent(&first.node(), true);
  struct Step {
    const char* what;
    std::function<void()> change;
    float gain;
  } steps[] = {
      {"under the first parent, which stands at the origin", [] {}, 0.5f},
      {"the parent moves", [&] { first.node().set_position({0, 0, -22.5f}); }, 1.0f},
      {"under the second parent, keeping its local place (27.5 + 22.5 = 50 m)",
       [&] { s.object().node().set_parent(&second.node(), false); }, 0.0f},
      {"the old parent moves back (nothing follows)", [&] { first.node().set_position({0, 0, 0}); }, 0.0f},
      {"the new parent moves to the origin", [&] { second.node().set_position({0, 0, 0}); }, 0.5f},
      {"the new parent turns half round (the source goes behind: still 27.5 m)",
       [&] { second.node().set_rotation(euler(0, 180, 0)); }, 0.5f},
      {"the source itself moves in", [&] { s.object().node().set_local_position({0, 0, 5}); }, 1.0f},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.change();
    frame();
    const auto out = render(m, 512);  // past the one-block ramp to the new gain
    EXPECT_NEAR(out[2 * 300], 0.5f * st.gain, 1e-4f);
  }
  // The parent goes, and the source with it, while it plays.
  e.destroy(second);
  frame();
  EXPECT_EQ(m.listed_count(), 0u);
  frame();
  EXPECT_EQ(m.published_voice_count(), 0);
  EXPECT_FLOAT_EQ(render(m, 512)[2 * 300], 0.0f);
}

TEST_F(Mixer, RecordsTheRunToAWavFile) {
  const std::string path = std::string(DT_BINARY_DIR) + "/audio_recording_test.wav";
  source(tone(440));
  ASSERT_TRUE(m.start_recording(path));
  for (int i = 0; i < 30; ++i) frame();  // 30 frames of 1/60 s: 0.5 s, 24000 frames
  m.stop_recording();
  EXPECT_FALSE(m.recording());
  const AudioClipPtr rec = load_wav(path);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->sample_rate(), kRate);
  EXPECT_EQ(rec->sample_count(), 24000);
  // The first frame's sound precedes the source's first publication: silence, then the tone.
  double sum = 0;
  for (std::int64_t i = 1000; i < 24000; ++i) sum += double(rec->samples()[i]) * rec->samples()[i];
  EXPECT_NEAR(std::sqrt(sum / 23000), 0.5 / std::sqrt(2.0), 0.01);
  std::remove(path.c_str());

  EXPECT_FALSE(m.start_recording("/nonexistent-folder/x.wav"));
  EXPECT_TRUE(log_contains("Audio: cannot write the recording to /nonexistent-folder/x.wav", LogLevel::Error));
}

TEST_F(Mixer, AClipMadeOnFirstUseIsMadeOnlyWhenItIsHeard) {
  // A level-0.5 clip made on first use: its length is there at once; frames that publish it do
  // not make it (nobody renders); the first render makes it, exactly once, and it sounds like
  // the clip made at once; a clip of a new source playing it later is the same one.
  int made = 0;
  const AudioClipPtr later = make_clip_on_first_use("later", kRate / 2, kRate, [&made] {
    ++made;
    return level(0.5f, 0.5);
  });
  EXPECT_DOUBLE_EQ(later->length(), 0.5);
  EXPECT_FALSE(later->made());
  listener();
  source(later);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(made, 0);
  const std::vector<float> out = render(m, 256);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(later->made());
  EXPECT_NEAR(out[2 * 200], 0.5f, 1e-6f);
  source(later);
  frame();
  render(m, 256);
  EXPECT_EQ(made, 1);

  // A maker that gives another length than it announced: silence of the announced length and
  // one error, never a read past the made samples.
  const AudioClipPtr wrong = make_clip_on_first_use("wrong", kRate, kRate, [] { return level(0.5f, 0.25); });
  EXPECT_EQ(wrong->samples(), std::vector<float>(kRate, 0.0f));
  EXPECT_TRUE(log_contains("Audio: the clip wrong was not made as announced; it plays as silence.", LogLevel::Error));
}

}  // namespace

namespace {

// The master bus's limiter: 64 loud sources at once never reach full scale, the mix stays loud,
// and a quiet mix passes untouched.
TEST_F(Mixer, SixtyFourLoudSourcesNeverClip) {
  listener();
  // Full-scale tones of many pitches, all in phase at the start: the worst peaks a mix can have.
  for (int i = 0; i < 64; ++i) source(tone(55.0f + 20.0f * static_cast<float>(i), 1.0f));
  frame();
  const auto out = render(m, kRate);  // a second
  int clipped = 0;
  float peak = 0;
  for (float v : out) {
    peak = std::max(peak, std::fabs(v));
    clipped += std::fabs(v) >= 0.999f;
  }
  EXPECT_EQ(clipped, 0);
  EXPECT_LE(peak, AudioMixer::kLimitCeiling + 1e-5f);
  EXPECT_GT(peak, 0.8f) << "limited into silence";
  EXPECT_GT(rms(out, 0, 0, kRate), 0.05);
  RecordProperty("peak", std::to_string(peak));
}

TEST_F(Mixer, TheLimiterLeavesAQuietMixAloneAndLetsGoAfterALoudOne) {
  listener();
  AudioSource& loud = source(level(0.9f, 3.0));
  AudioSource& quiet = source(level(0.3f, 3.0));
  quiet.volume = 0.0f;
  frame();
  auto out = render(m, 4800);
  EXPECT_LT(out[2 * 4000], 0.9f) << "a level above the knee is brought down";
  EXPECT_GT(out[2 * 4000], AudioMixer::kLimitFrom);
  loud.volume = 0.0f;
  quiet.volume = 1.0f;
  frame();
  out = render(m, kRate);  // the envelope falls back within a second
  EXPECT_FLOAT_EQ(out[2 * (kRate - 10)], 0.3f);
}

}  // namespace
