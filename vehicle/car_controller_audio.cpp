// VKT_CarControllerV3, sound.
//
//   [CREATION]   the car's sources, in their fixed order                 (creation step 6)
//   [ENGINE]     engine layers and the idle layer                        (physics step 4)
//   [FRAME]      wind and brakes                                         (frame step 3)
//   [REVERSE]    the reversing beeper                                    (end of the gearbox)
//   [TURBO]      turbo whistle and blow-off; the boost hiss              (physics step 8)
//   [ONE-SHOTS]  engine start and gear shift: a new self-removing source each time
//
// Every source is made by VKT_AudioSourceFactory under the car's "All Audio Sources". The crash
// sound is a one-shot too; it is made by the collision step (car_controller_damage.cpp).
#include <random>

#include "engine/audio/filter.h"
#include "engine/audio/source.h"
#include "engine/physics/wheel.h"
#include "engine/time/time.h"
#include "vehicle/car_controller.h"
#include "vkt/audio_source_factory.h"
#include "vkt/car_sounds.h"
#include "vkt/wheel_collider.h"

using engine::clamp;
using engine::clamp01;
using engine::lerp;
using Factory = VKT_AudioSourceFactory;

namespace {
// Engine pitch reaches maxEngineSoundPitch at this engine speed, whatever the car's limiter: a
// car that revs to 9000 sounds higher than one that stops at 6000.
constexpr float kPitchFullRPM = 7000.0f;
// Off-throttle layers made from the on-throttle clips are muffled to sound like overrun.
constexpr float kOffThrottleCutoffHz = 3000.0f;
constexpr float kTurboCutoffHz = 10000.0f;
constexpr float kTurboResonance = 10.0f;

// One generator for every car's random choices (clip variants, wind flutter): deterministic per
// run, main thread only.
std::minstd_rand& rng() {
  static std::minstd_rand r(20240601u);
  return r;
}
float random_range(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng()); }
template <class Clip>
Clip random_clip(const std::vector<Clip>& clips) {
  if (clips.empty()) return nullptr;
  return clips[std::uniform_int_distribution<std::size_t>(0, clips.size() - 1)(rng())];
}

void play_if_stopped(engine::AudioSource* s) {
  if (s && !s->playing()) s->play();
}

// The engine's own voices go through the engine bus (the player's engine volume).
engine::AudioSource& on_engine_bus(engine::AudioSource& s) {
  s.bus = Factory::kEngineBus;
  return s;
}
void on_engine_bus(const engine::Ref<engine::AudioSource>& s) {
  if (engine::AudioSource* src = s.get()) on_engine_bus(*src);
}
}  // namespace

// =============================================================================================
// [CREATION]
// =============================================================================================

void VKT_CarControllerV3::CreateAudios() {
  engine::SceneObject& car = object();
  // Clips a template or the settings asset left empty are the synthesised ones.
  VKT_AudioSourceFactory::DefaultClips(VKTSettings());
  // Made once per process and shared by every car that needs them.
  const car_sounds::Defaults& made = car_sounds::defaults();
  auto fill = [](std::shared_ptr<engine::AudioClip>& slot, const engine::AudioClipPtr& clip) {
    if (!slot) slot = std::const_pointer_cast<engine::AudioClip>(clip);
  };
  if (audioType != AudioType::Off) {
    fill(engineClipHigh, made.engine_high);
    fill(engineClipMed, made.engine_medium);
    fill(engineClipLow, made.engine_low);
    if (!autoCreateEngineOffSounds) {
      fill(engineClipHighOff, made.engine_high_off);
      fill(engineClipMedOff, made.engine_medium_off);
      fill(engineClipLowOff, made.engine_low_off);
    }
  }
  fill(engineClipIdle, made.engine_idle);
  fill(engineStartClip, made.engine_start);

  const bool layers = audioType != AudioType::Off;
  const bool medium = audioType == AudioType::ThreeSource;
  const bool low = audioType == AudioType::TwoSource || audioType == AudioType::ThreeSource;

  auto loop = [&car](const char* name, float lo, float hi, const std::shared_ptr<engine::AudioClip>& clip, bool play) {
    return engine::Ref<engine::AudioSource>(Factory::NewAudioSource(car, name, lo, hi, 0.0f, clip, true, play, false));
  };
  // Off-throttle layers: the matching on-throttle clip through a low-pass, or their own clip.
  auto off = [&](const char* name, float hi, const std::shared_ptr<engine::AudioClip>& onClip,
                 const std::shared_ptr<engine::AudioClip>& offClip) {
    engine::Ref<engine::AudioSource> s = loop(name, 5, hi, autoCreateEngineOffSounds ? onClip : offClip, true);
    if (autoCreateEngineOffSounds) Factory::NewLowPassFilter(*s, kOffThrottleCutoffHz);
    return s;
  };

  if (layers) engineSoundHigh = loop("Engine Sound High AudioSource", 5, 50, engineClipHigh, true);
  if (medium) engineSoundMed = loop("Engine Sound Medium AudioSource", 5, 50, engineClipMed, true);
  if (low) engineSoundLow = loop("Engine Sound Low AudioSource", 5, 25, engineClipLow, true);
  if (layers) engineSoundHighOff = off("Engine Sound High Off AudioSource", 50, engineClipHigh, engineClipHighOff);
  if (medium) engineSoundMedOff = off("Engine Sound Medium Off AudioSource", 50, engineClipMed, engineClipMedOff);
  if (low) engineSoundLowOff = off("Engine Sound Low Off AudioSource", 25, engineClipLow, engineClipLowOff);

  engineSoundIdle = loop("Engine Sound Idle AudioSource", 5, 25, engineClipIdle, true);
  for (const auto* s : {&engineSoundHigh, &engineSoundMed, &engineSoundLow, &engineSoundHighOff, &engineSoundMedOff,
                        &engineSoundLowOff, &engineSoundIdle})
    on_engine_bus(*s);
  reversingSound = loop("Reverse Sound AudioSource", 1, 10, reversingClip(), false);
  windSound = loop("Wind Sound AudioSource", 1, 10, windClip(), true);
  brakeSound = loop("Brake Sound AudioSource", 1, 10, brakeClip(), true);

  auto nos = [&] {
    NOSSound = on_engine_bus(Factory::NewAudioSource(car, "NOS Sound AudioSource", 5, 10, 1, NOSClip(), true, false, false));
  };
  auto blow = [&] {
    blowSound = on_engine_bus(Factory::NewAudioSource(car, "NOS Blow", 1, 10, 1, nullptr, false, false, false));
  };
  auto turbo = [&] {
    turboSound = loop("Turbo Sound AudioSource", 0.1f, 0.5f, turboClip(), true);
    on_engine_bus(turboSound);
    Factory::NewHighPassFilter(*turboSound, kTurboCutoffHz, kTurboResonance);
  };
  if (useNOS) nos();
  if (useNOS || useTurbo) blow();
  if (useTurbo) turbo();
}

// =============================================================================================
// [ENGINE]
// =============================================================================================

namespace {
struct LayerWeights {
  float low, medium, high;  // 0..1, before maxEngineSoundVolume
};
// The low and medium layers peak at half the limiter speed and then hand over to the high one;
// both jump down at exactly M/2 (1 -> 0.625 and 1 -> 0.75), which the ear takes as the cam
// coming on.
LayerWeights layer_weights(float R, float M) {
  const float half = M / 2.0f;
  LayerWeights w;
  w.low = clamp01(R < half ? lerp(0.0f, 1.0f, R / half) : lerp(1.0f, 0.25f, R / M));
  w.medium = clamp01(R < half ? lerp(-0.5f, 1.0f, R / half) : lerp(1.0f, 0.5f, R / M));
  w.high = clamp01(lerp(-1.0f, 1.0f, R / M));
  return w;
}
}  // namespace

void VKT_CarControllerV3::EngineSounds() {
  const float step = engine::Time::fixed_delta_time();
  const float R = engineRPM, M = maxEngineRPM, V = maxEngineSoundVolume;
  const float g = clamp01(_gasInput());
  const LayerWeights w = layer_weights(R, M);

  // The common pitch eases from the high layer's current pitch (with no layers, from the last
  // common pitch) toward the target; at the usual 50 steps a second it gets there in one step.
  const float target = lerp(minEngineSoundPitch, maxEngineSoundPitch, R / kPitchFullRPM);
  const float from = engineSoundHigh ? engineSoundHigh->pitch : engineSoundPitch;
  const float p = from + (target - from) * clamp01(50.0f * step);
  engineSoundPitch = p;

  auto set = [pitch = p](const engine::Ref<engine::AudioSource>& s, float volume) {
    if (engine::AudioSource* src = s.get()) {
      src->volume = volume;
      src->pitch = pitch;
    }
  };
  switch (audioType) {
    case AudioType::ThreeSource:
      set(engineSoundHigh, w.high * V * g);
      set(engineSoundMed, w.medium * V * g);
      set(engineSoundLow, w.low * V * g);
      set(engineSoundHighOff, w.high * V * (1.0f - g));
      set(engineSoundMedOff, w.medium * V * (1.0f - g));
      set(engineSoundLowOff, w.low * V * (1.0f - g));
      play_if_stopped(engineSoundLow.get());
      play_if_stopped(engineSoundMed.get());
      play_if_stopped(engineSoundHigh.get());
      break;
    case AudioType::TwoSource:
      set(engineSoundHigh, w.high * V * g);
      set(engineSoundLow, w.low * V * g);
      set(engineSoundHighOff, w.high * V * (1.0f - g));
      set(engineSoundLowOff, w.low * V * (1.0f - g));
      play_if_stopped(engineSoundLow.get());
      play_if_stopped(engineSoundHigh.get());
      break;
    case AudioType::OneSource:
      set(engineSoundHigh, g * V);
      set(engineSoundHighOff, (1.0f - g) * V);
      play_if_stopped(engineSoundHigh.get());
      break;
    case AudioType::Off:
      break;
  }

  // Idle: full at 0 rpm with the engine running, fading out toward the limiter; silent when off.
  set(engineSoundIdle, lerp(engineRunning ? 1.0f : 0.0f, 0.0f, R / M));
}

// =============================================================================================
// [FRAME]
// =============================================================================================

void VKT_CarControllerV3::OtherSounds() {
  if (engine::AudioSource* wind = windSound.get()) {
    wind->volume = lerp(0.0f, VKTSettings().maxWindSoundVolume, speed / 300.0f);
    wind->pitch = random_range(0.9f, 1.0f);
  }
  engine::AudioSource* brake = brakeSound.get();
  if (!brake) return;
  // Only going forward: the reverse beeper covers the rest, and neutral has nothing to squeal.
  float volume = 0.0f;
  const engine::PhysicsWheel* fl = FrontLeftWheelCollider ? FrontLeftWheelCollider->WheelCollider() : nullptr;
  const engine::PhysicsWheel* fr = FrontRightWheelCollider ? FrontRightWheelCollider->WheelCollider() : nullptr;
  if (direction == 1 && fl && fr && brakeTorque > 0.0f) {
    const float b = clamp01((fl->brake_torque + fr->brake_torque) / (2.0f * brakeTorque));
    const float w = lerp(0.0f, 1.0f, fl->rpm() / 50.0f);  // a stopped wheel does not squeal
    volume = lerp(0.0f, VKTSettings().maxBrakeSoundVolume, b * w);
  }
  brake->volume = volume;
}

// =============================================================================================
// [REVERSE]
// =============================================================================================

void VKT_CarControllerV3::ReversingSound() {
  engine::AudioSource* s = reversingSound.get();
  if (!s) return;
  if (direction == -1) {
    play_if_stopped(s);
    // Louder and faster with speed, full at the first gear's shift speed.
    const float top = targetSpeedForGear.empty() ? 0.0f : SpeedsOfGear().first;
    s->volume = top > 0.0f ? clamp01(speed / top) : (speed > 0.0f ? 1.0f : 0.0f);
    s->pitch = s->volume;
    reverseQuiet_.clear();
  } else if (!reverseQuiet_.is(reversingSound)) {
    if (s->playing()) s->stop();
    s->volume = 0.0f;
    s->pitch = 0.0f;
    reverseQuiet_.set(reversingSound);
  }
}

// =============================================================================================
// [TURBO]
// =============================================================================================

void VKT_CarControllerV3::TurboSoundStep() {
  if (!turboSound) {
    turboSound = on_engine_bus(
        Factory::NewAudioSource(object(), "Turbo Sound AudioSource", 0.1f, 0.5f, 0, turboClip(), true, true, false));
    Factory::NewHighPassFilter(*turboSound, kTurboCutoffHz, kTurboResonance);
  }
  if (!blowSound)
    blowSound = on_engine_bus(Factory::NewAudioSource(object(), "NOS Blow", 1, 10, 1, nullptr, false, false, false));
  engine::AudioSource& turbo = *turboSound;

  // Blow-off, against the whistle as it still sounds from the last step: the pressure has
  // dropped below it, from high boost.
  engine::AudioSource& blow = *blowSound;
  if (turboBoost >= 25.0f && turboBoost < 30.0f * turbo.volume && !blow.playing()) {
    blow.set_clip(random_clip(VKTSettings().blowoutClip));
    blow.play();
  }

  // Then the whistle follows the pressure.
  const float f = clamp01(5.0f * engine::Time::fixed_delta_time());
  turbo.volume = lerp(turbo.volume, turboBoost / 30.0f, f);
  turbo.pitch = lerp(clamp(turbo.pitch, 2.0f, 3.0f), 2.0f * turboBoost / 30.0f, f);
}

void VKT_CarControllerV3::BoostSoundStep(bool boosting) {
  if (!NOSSound)
    NOSSound = on_engine_bus(Factory::NewAudioSource(object(), "NOS Sound AudioSource", 5, 10, 1, NOSClip(), true, false, false));
  if (!blowSound)
    blowSound = on_engine_bus(Factory::NewAudioSource(object(), "NOS Blow", 1, 10, 1, nullptr, false, false, false));
  if (boosting) {
    play_if_stopped(NOSSound.get());
    boostQuiet_.clear();
    return;
  }
  if (boostQuiet_.is(NOSSound)) return;
  engine::AudioSource& nos = *NOSSound;
  if (nos.playing()) {
    nos.stop();
    blowSound->set_clip(random_clip(VKTSettings().blowoutClip));
    blowSound->play();
  }
  boostQuiet_.set(NOSSound);
}

// =============================================================================================
// [ONE-SHOTS]
// =============================================================================================

void VKT_CarControllerV3::PlayEngineStartSound() {
  engineStartSound = on_engine_bus(
      Factory::NewAudioSource(object(), "Engine Start AudioSource", 5, 10, 1, engineStartClip, false, true, true));
  play_if_stopped(engineStartSound.get());
}

void VKT_CarControllerV3::PlayGearShiftSound() {
  const auto& clips = gearShiftingClips();
  if (clips.empty()) return;
  gearShiftingSound = Factory::NewAudioSource(object(), "Gear Shifting AudioSource", 0, 0.5f,
                                              VKTSettings().maxGearShiftingSoundVolume, random_clip(clips), false,
                                              true, true);
  play_if_stopped(gearShiftingSound.get());
}
