// The car's sound: which sources exist and in what order, the engine-layer weights, idle, brake
// and the self-removing one-shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/filter.h"
#include "engine/audio/source.h"
#include "engine/time/time.h"
#include "scenes/car_factory.h"
#include "tests/vehicle_aids/controller_peer.h"
#include "vkt/audio_source_factory.h"

namespace {
using Ctl = VKT_CarControllerV3;
using AT = Ctl::AudioType;

// Vehicle 1 with its sound layout chosen before it is created; no ground, never stepped.
struct LooseCar {
  engine::Engine e;
  Ctl* car = nullptr;
  LooseCar(AT type, bool nos = false, bool turbo = false, bool autoOff = true) {
    engine::set_log_quiet(true);
    const engine::Template t{"Probe", [=](engine::SceneObject& root) {
                               vehicle_template(1).build(root);
                               Ctl& c = *root.get_component<Ctl>();
                               c.audioType = type;
                               c.useNOS = nos;
                               c.useTurbo = turbo;
                               c.autoCreateEngineOffSounds = autoOff;
                             }};
    car = e.spawn(t, {0, 0, 0}, engine::Quat{1, 0, 0, 0}).get_component<Ctl>();
  }
  VKT_CarControllerTestPeer peer() { return VKT_CarControllerTestPeer(*car); }
  std::vector<std::string> source_names() const {
    std::vector<std::string> out;
    if (const engine::SceneObject* all = VKT_AudioSourceFactory::Container(car->object()))
      for (const engine::Node* n : all->node().children()) out.push_back(n->object().name());
    return out;
  }
};

const std::string kHigh = "Engine Sound High AudioSource", kMed = "Engine Sound Medium AudioSource",
                  kLow = "Engine Sound Low AudioSource", kHighOff = "Engine Sound High Off AudioSource",
                  kMedOff = "Engine Sound Medium Off AudioSource", kLowOff = "Engine Sound Low Off AudioSource",
                  kIdle = "Engine Sound Idle AudioSource", kRev = "Reverse Sound AudioSource",
                  kWind = "Wind Sound AudioSource", kBrake = "Brake Sound AudioSource", kNOS = "NOS Sound AudioSource",
                  kBlow = "NOS Blow", kTurbo = "Turbo Sound AudioSource";

TEST(CarAudio, SourcesAreCreatedInTheirOrderForEachLayout) {
  struct {
    AT type;
    bool nos, turbo;
    std::vector<std::string> names;
  } cases[] = {
      {AT::Off, false, false, {kIdle, kRev, kWind, kBrake}},
      {AT::OneSource, false, false, {kHigh, kHighOff, kIdle, kRev, kWind, kBrake}},
      {AT::TwoSource, false, true, {kHigh, kLow, kHighOff, kLowOff, kIdle, kRev, kWind, kBrake, kBlow, kTurbo}},
      {AT::ThreeSource, true, true,
       {kHigh, kMed, kLow, kHighOff, kMedOff, kLowOff, kIdle, kRev, kWind, kBrake, kNOS, kBlow, kTurbo}},
  };
  for (const auto& c : cases) {
    LooseCar l(c.type, c.nos, c.turbo);
    EXPECT_EQ(l.source_names(), c.names) << static_cast<int>(c.type);
  }
  LooseCar off(AT::Off);
  EXPECT_FALSE(off.car->engineSoundHigh || off.car->engineSoundHighOff || off.car->engineSoundLow);
}

TEST(CarAudio, SourceSettingsAtCreation) {
  LooseCar l(AT::ThreeSource, true, true);
  Ctl& c = *l.car;
  struct {
    engine::AudioSource* s;
    float lo, hi, volume;
    bool loop, playing;
  } rows[] = {
      {c.engineSoundHigh.get(), 5, 50, 0, true, true},   {c.engineSoundLow.get(), 5, 25, 0, true, true},
      {c.engineSoundIdle.get(), 5, 25, 0, true, true},   {c.reversingSound.get(), 1, 10, 0, true, false},
      {c.windSound.get(), 1, 10, 0, true, true},         {c.NOSSound.get(), 5, 10, 1, true, false},
      {c.blowSound.get(), 1, 10, 1, false, false},       {c.turboSound.get(), 0.1f, 0.5f, 0, true, true},
  };
  for (const auto& r : rows) {
    ASSERT_NE(r.s, nullptr);
    EXPECT_EQ(r.s->min_distance, r.lo) << r.s->name();
    EXPECT_EQ(r.s->max_distance, r.hi) << r.s->name();
    EXPECT_EQ(r.s->volume, r.volume) << r.s->name();
    EXPECT_EQ(r.s->loop, r.loop) << r.s->name();
    EXPECT_EQ(r.s->playing(), r.playing) << r.s->name();
    EXPECT_EQ(r.s->doppler_level, 0.5f) << r.s->name();
    EXPECT_EQ(r.s->node().position(), c.node().position()) << r.s->name();
  }
  // The off-throttle layers reuse the on-throttle clips through a 3 kHz low-pass; the turbo
  // whistles through a 10 kHz high-pass with resonance 10.
  EXPECT_EQ(c.engineSoundMedOff->clip(), c.engineSoundMed->clip());
  const auto* lp = c.engineSoundMedOff->get_component<engine::AudioLowPassFilter>();
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->cutoff_hz, 3000.0f);
  const auto* hp = c.turboSound->get_component<engine::AudioHighPassFilter>();
  ASSERT_NE(hp, nullptr);
  EXPECT_EQ(hp->cutoff_hz, 10000.0f);
  EXPECT_EQ(hp->resonance_q, 10.0f);
  EXPECT_EQ(c.blowSound->clip(), nullptr);

  // Own clips for the off layers: no filter.
  LooseCar own(AT::TwoSource, false, false, false);
  EXPECT_EQ(own.car->engineSoundLowOff->get_component<engine::AudioLowPassFilter>(), nullptr);
  EXPECT_EQ(own.car->engineSoundLowOff->clip().get(), own.car->engineClipLowOff.get());
}

// The player's engine volume is the engine bus: every layer, the idle, the turbo, the boost hiss
// and the blow-off; the rest (wind, brakes, the beeper) goes with the effects.
TEST(CarAudio, EngineVoicesAreOnTheEngineBusAndTheRestOnTheEffectsBus) {
  const std::vector<std::string> engine_voices = {kHigh, kMed, kLow, kHighOff, kMedOff, kLowOff, kIdle,
                                                  kNOS,  kBlow, kTurbo};
  LooseCar l(AT::ThreeSource, true, true);
  const engine::SceneObject* all = VKT_AudioSourceFactory::Container(l.car->object());
  ASSERT_NE(all, nullptr);
  for (const engine::Node* n : all->node().children()) {
    const std::string& name = n->object().name();
    const auto* s = n->object().get_component<engine::AudioSource>();
    ASSERT_NE(s, nullptr) << name;
    const bool is_engine = std::find(engine_voices.begin(), engine_voices.end(), name) != engine_voices.end();
    EXPECT_EQ(s->bus, is_engine ? VKT_AudioSourceFactory::kEngineBus : VKT_AudioSourceFactory::kEffectsBus) << name;
  }
  l.peer().PlayEngineStartSound();
  ASSERT_TRUE(l.car->engineStartSound);
  EXPECT_EQ(l.car->engineStartSound->bus, VKT_AudioSourceFactory::kEngineBus);
  l.peer().PlayGearShiftSound();
  ASSERT_TRUE(l.car->gearShiftingSound);
  EXPECT_EQ(l.car->gearShiftingSound->bus, VKT_AudioSourceFactory::kEffectsBus);
}

TEST(CarAudio, LayerWeightsAcrossTheRevRange) {
  LooseCar l(AT::ThreeSource);
  Ctl& c = *l.car;
  c.maxEngineRPM = 7000;
  c.engineRunning = true;
  c.fuelInput = 1;
  c.direction = 1;
  c.gasInput = 1;
  c.maxEngineSoundVolume = 0.85f;
  // Weights with M = 7000 (M/2 = 3500):
  //   R = 3499: low = 3499/3500 = 0.99971; medium = -0.5 + 1.5 · 0.99971 = 0.99957; high = 0
  //             (lerp(-1, 1, 0.49986) = -0.0003, clamped)
  //   R = 3500: low = lerp(1, 0.25, 0.5) = 0.625; medium = lerp(1, 0.5, 0.5) = 0.75; high = 0
  //   R = 5250: low = lerp(1, 0.25, 0.75) = 0.4375; medium = 0.625; high = lerp(-1, 1, 0.75) = 0.5
  //   R = 7000: low 0.25, medium 0.5, high 1
  //   R = 1000: low 1000/3500 = 0.28571; medium -0.5 + 1.5 · 0.28571 = -0.0714 -> 0; high 0
  struct {
    float R, low, medium, high;
  } cases[] = {{3499, 0.99971f, 0.99957f, 0}, {3500, 0.625f, 0.75f, 0}, {5250, 0.4375f, 0.625f, 0.5f},
               {7000, 0.25f, 0.5f, 1}, {1000, 0.28571f, 0, 0}};
  for (float gas : {1.0f, 0.0f, 0.25f})
    for (const auto& k : cases) {
      c.gasInput = gas;
      c.engineRPM = k.R;
      l.peer().EngineSounds();
      const float on = 0.85f * gas, off = 0.85f * (1 - gas);
      EXPECT_NEAR(c.engineSoundLow->volume, k.low * on, 1e-4f) << k.R << " gas " << gas;
      EXPECT_NEAR(c.engineSoundMed->volume, k.medium * on, 1e-4f) << k.R << " gas " << gas;
      EXPECT_NEAR(c.engineSoundHigh->volume, k.high * on, 1e-4f) << k.R << " gas " << gas;
      EXPECT_NEAR(c.engineSoundLowOff->volume, k.low * off, 1e-4f) << k.R << " gas " << gas;
      EXPECT_NEAR(c.engineSoundMedOff->volume, k.medium * off, 1e-4f) << k.R << " gas " << gas;
      EXPECT_NEAR(c.engineSoundHighOff->volume, k.high * off, 1e-4f) << k.R << " gas " << gas;
      // Pitch: lerp(0.75, 1.75, R / 7000), reached in one 0.02 s step (50 · 0.02 = 1).
      const float p = 0.75f + k.R / 7000.0f;
      EXPECT_NEAR(c.engineSoundLowOff->pitch, p, 1e-4f);
      EXPECT_NEAR(c.engineSoundIdle->pitch, p, 1e-4f);
    }
}

TEST(CarAudio, IdleLayerIsSilentWithTheEngineOff) {
  LooseCar l(AT::OneSource);
  Ctl& c = *l.car;
  c.maxEngineRPM = 7000;
  struct {
    bool running;
    float R, volume;
  } cases[] = {{false, 0, 0}, {false, 800, 0}, {true, 0, 1}, {true, 3500, 0.5f}, {true, 7000, 0}};
  for (const auto& k : cases) {
    c.engineRunning = k.running;
    c.engineRPM = k.R;
    l.peer().EngineSounds();
    EXPECT_NEAR(c.engineSoundIdle->volume, k.volume, 1e-5f) << k.running << " " << k.R;
  }
}

TEST(CarAudio, BrakeSquealsOnlyGoingForward) {
  LooseCar l(AT::OneSource);
  Ctl& c = *l.car;
  engine::PhysicsWheel& fl = *c.FrontLeftWheelCollider->WheelCollider();
  engine::PhysicsWheel& fr = *c.FrontRightWheelCollider->WheelCollider();
  const float maxVol = c.VKTSettings().maxBrakeSoundVolume;
  fl.set_angular_velocity(100.0f);  // 955 rpm: w = lerp(0, 1, 955 / 50) = 1
  // b = (FL + FR) / (2 · brakeTorque): both at half the full torque gives 0.5.
  fl.brake_torque = fr.brake_torque = 0.5f * c.brakeTorque;
  struct {
    int direction;
    float volume;
  } cases[] = {{1, 0.5f * maxVol}, {-1, 0}, {0, 0}};
  for (const auto& k : cases) {
    c.direction = k.direction;
    l.peer().OtherSounds();
    EXPECT_NEAR(c.brakeSound->volume, k.volume, 1e-6f) << k.direction;
  }
  // A wheel that has stopped turning does not squeal whatever the brake.
  c.direction = 1;
  fl.set_angular_velocity(0.0f);
  l.peer().OtherSounds();
  EXPECT_EQ(c.brakeSound->volume, 0.0f);
}

TEST(CarAudio, ReversingBeeperFollowsSpeedAndStopsOutOfReverse) {
  LooseCar l(AT::OneSource);
  Ctl& c = *l.car;
  ASSERT_FALSE(c.targetSpeedForGear.empty());
  c.direction = -1;
  c.speed = 0.5f * c.targetSpeedForGear[0];
  l.peer().ReversingSound();
  EXPECT_TRUE(c.reversingSound->playing());
  EXPECT_FLOAT_EQ(c.reversingSound->volume, 0.5f);
  EXPECT_FLOAT_EQ(c.reversingSound->pitch, 0.5f);
  c.direction = 1;
  l.peer().ReversingSound();
  EXPECT_FALSE(c.reversingSound->playing());
  EXPECT_EQ(c.reversingSound->volume, 0.0f);
}

// Out of reverse the beeper is stopped once and then left alone, and a released boost stops its
// hiss once; whatever source the handle names later (another one, made while the old one was
// quiet) is looked at afresh and stopped too.
TEST(CarAudio, AQuietBeeperOrHissIsStoppedAgainOnceTheHandleNamesAnotherSource) {
  LooseCar l(AT::OneSource, true);
  Ctl& c = *l.car;
  auto fresh = [&](const engine::Ref<engine::AudioSource>& old) {
    engine::AudioSource& s = VKT_AudioSourceFactory::NewAudioSource(c.object(), "Another", 1, 10, 1.0f, old->clip(),
                                                                   true, true, false);
    s.pitch = 1.0f;
    return engine::Ref<engine::AudioSource>(s);
  };

  // The beeper: in reverse, out of it, then a playing source put in its place.
  c.speed = 10.0f;
  c.direction = -1;
  l.peer().ReversingSound();
  c.direction = 1;
  l.peer().ReversingSound();
  l.peer().ReversingSound();
  ASSERT_FALSE(c.reversingSound->playing());
  c.reversingSound = fresh(c.reversingSound);
  ASSERT_TRUE(c.reversingSound->playing());
  l.peer().ReversingSound();
  EXPECT_FALSE(c.reversingSound->playing());
  EXPECT_EQ(c.reversingSound->volume, 0.0f);
  EXPECT_EQ(c.reversingSound->pitch, 0.0f);
  // Back in reverse the same source sounds again, and is stopped again after.
  c.direction = -1;
  l.peer().ReversingSound();
  EXPECT_TRUE(c.reversingSound->playing());
  c.direction = 1;
  l.peer().ReversingSound();
  EXPECT_FALSE(c.reversingSound->playing());

  // The hiss: used, released (it blows), then a playing source put in its place.
  l.peer().BoostSoundStep(true);
  l.peer().BoostSoundStep(false);
  l.peer().BoostSoundStep(false);
  ASSERT_FALSE(c.NOSSound->playing());
  c.blowSound->stop();
  c.NOSSound = fresh(c.NOSSound);
  ASSERT_TRUE(c.NOSSound->playing());
  l.peer().BoostSoundStep(false);
  EXPECT_FALSE(c.NOSSound->playing());
  EXPECT_TRUE(c.blowSound->playing()) << "the hiss that stops blows";
}

TEST(CarAudio, TurboWhistleFollowsThePressureAndBlowsOffWhenItFalls) {
  struct Case {
    const char* what;
    float step, boost, volume, pitch;
    float volumeAfter, pitchAfter;  // f = clamp01(5 · step)
    bool blows;
  } cases[] = {
      // Spooling up from rest: the pitch is first raised to 2, then eased toward 2 · 30/30 = 2.
      {"spooling up", 0.02f, 30, 0, 1, 0.1f, 2, false},
      // Pressure gone: volume and pitch ease toward 0 from the clamped 2..3 range.
      {"pressure gone", 0.02f, 0, 0.5f, 3.5f, 0.45f, 2.7f, false},
      // High boost falling behind the whistle (27 < 30 · 0.95): blow-off.
      {"falling from high boost", 0.02f, 27, 0.95f, 2, 0.945f, 2 - 0.2f * 0.1f, true},
      // Falling, but below 25: no blow-off.
      {"falling from low boost", 0.02f, 24, 0.95f, 2, 0.935f, 2 - 0.4f * 0.1f, false},
      // Still rising toward the whistle (27 >= 30 · 0.85): no blow-off.
      {"rising", 0.02f, 27, 0.85f, 2, 0.855f, 2 - 0.2f * 0.1f, false},
      // A long step (f = 1) takes the whistle straight to the pressure; the blow-off is judged
      // against the whistle as it was before the step, so it still fires.
      {"long step", 0.2f, 27, 0.95f, 2, 0.9f, 1.8f, true},
  };
  for (const Case& k : cases) {
    LooseCar l(AT::OneSource, false, true);
    Ctl& c = *l.car;
    engine::Time::set_fixed_delta_time(k.step);
    c.turboBoost = k.boost;
    c.turboSound->volume = k.volume;
    c.turboSound->pitch = k.pitch;
    l.peer().TurboSoundStep();
    EXPECT_NEAR(c.turboSound->volume, k.volumeAfter, 1e-5f) << k.what;
    EXPECT_NEAR(c.turboSound->pitch, k.pitchAfter, 1e-5f) << k.what;
    EXPECT_EQ(c.blowSound->playing(), k.blows) << k.what;
    if (k.blows) {
      EXPECT_TRUE(c.blowSound->clip()) << k.what;
    }
  }
}

TEST(CarAudio, BoostHissesWhileUsedAndBlowsOnRelease) {
  // Boost switched on after creation: the boost step makes its own sources.
  LooseCar l(AT::OneSource);
  Ctl& c = *l.car;
  ASSERT_FALSE(c.NOSSound || c.blowSound);
  l.peer().BoostSoundStep(false);
  ASSERT_TRUE(c.NOSSound && c.blowSound);
  EXPECT_FALSE(c.NOSSound->playing());
  EXPECT_FALSE(c.blowSound->playing()) << "no blow without a hiss before it";

  l.peer().BoostSoundStep(true);
  EXPECT_TRUE(c.NOSSound->playing());
  EXPECT_FALSE(c.blowSound->playing());
  l.peer().BoostSoundStep(false);
  EXPECT_FALSE(c.NOSSound->playing());
  EXPECT_TRUE(c.blowSound->playing());
  ASSERT_TRUE(c.blowSound->clip());
  l.peer().BoostSoundStep(true);
  const std::vector<std::string> names = l.source_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), kNOS), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), kBlow), 1);
}

TEST(CarAudio, EachGearChangeMakesOneSourceThatRemovesItselfAfterItsClip) {
  TrackCar t;
  t.run(0.5f);
  auto count = [&] {
    int n = 0;
    for (const engine::Node* ch : VKT_AudioSourceFactory::Container(t.car->object())->node().children())
      n += ch->object().name() == "Gear Shifting AudioSource" && !ch->object().marked_for_destroy();
    return n;
  };
  const int before = count();
  t.car->start_routine(t.car->ChangeGear(1));
  ASSERT_EQ(count(), before + 1);
  engine::AudioSource* s = t.car->gearShiftingSound.get();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->clip());
  EXPECT_TRUE(s->playing());
  EXPECT_FALSE(s->loop);
  EXPECT_EQ(s->volume, t.car->VKTSettings().maxGearShiftingSoundVolume);
  EXPECT_EQ(s->min_distance, 0.0f);
  EXPECT_EQ(s->max_distance, 0.5f);
  const float length = static_cast<float>(s->clip()->length());
  t.run(length - 0.05f);
  EXPECT_TRUE(t.car->gearShiftingSound) << "removed before its clip ended";
  t.run(0.1f);
  EXPECT_FALSE(t.car->gearShiftingSound) << "still there after its clip";
}

}  // namespace
