#pragma once
// The cars' sounds, made in code from engine/audio/synth.h. Every maker is deterministic (fixed
// seeds: the same call gives the same samples on every run and machine) and returns a new mono
// clip at 48 kHz, peak about 0.9. Loops are seamless: the last sample runs on into the first
// without a step or a click.
//
// Engine layers are built around the firing frequency of the note (Hz at pitch 1); the car plays
// them at pitch 0.75..1.75, so a low layer at 60 Hz sweeps about 45..105 Hz.
//
// The cars themselves take their clips from defaults(): one set for the process, shared by every
// car, each clip made the first time it is heard (engine/audio/clip.h), so a headless start or a
// test that never listens never pays for the synthesis.

#include <vector>

#include "engine/audio/clip.h"

namespace car_sounds {

enum class EngineLayer {
  Idle,         // lumpy, quiet, at idle speed
  Low,          // full and throaty: low engine speed on throttle
  Medium,       // mid range
  High,         // bright, rasping, many upper harmonics
  OffThrottle,  // overrun: thinner, with crackle, for the off-throttle layers
};

// Usual base frequencies of each layer (Hz).
float default_base_hz(EngineLayer layer);

// A 1 s loop of the engine note; base_hz <= 0 or NaN uses default_base_hz(layer).
engine::AudioClipPtr engine_loop(EngineLayer layer, float base_hz = 0.0f);
// Starter cranking for ~0.8 s, then the engine catches and settles to idle: about 1.6 s, one shot.
engine::AudioClipPtr engine_start();
// Gearbox clunk, about 0.2 s; variants 0, 1, 2 differ in weight and click (others wrap).
engine::AudioClipPtr gear_shift(int variant = 0);
// Reverse beeper: 1 s loop, a 1 kHz beep for half of it.
engine::AudioClipPtr reverse_beeper();
// Wind noise: 2 s loop of low-passed noise that slowly swells.
engine::AudioClipPtr wind();
// Brake squeal: 1 s loop, a wavering tone near 3 kHz over a scrape of noise.
engine::AudioClipPtr brake_squeal();

enum class CrashSize { Low, Medium, High };
// Crash: a thump, crunching noise and ringing metal; about 0.7 / 1.0 / 1.4 s. Each size has
// variants (others wrap) so repeated crashes do not sound the same.
engine::AudioClipPtr crash(CrashSize size, int variant = 0);
// Turbo whistle: 1 s loop of a 4 kHz whine with a faint hiss (played at pitch 2..3 through a
// 10 kHz high-pass by the car).
engine::AudioClipPtr turbo_whistle();
// Boost (nitrous) hiss: 2 s loop of bright noise.
engine::AudioClipPtr boost();
// Blow-off valve: a 0.5 s falling hiss; variants 0, 1, 2 (others wrap).
engine::AudioClipPtr blow_off(int variant = 0);

// The clips a car uses where its template and the settings asset leave a slot empty.
struct Defaults {
  engine::AudioClipPtr engine_high, engine_medium, engine_low, engine_idle;  // the layers' own notes
  engine::AudioClipPtr engine_high_off, engine_medium_off, engine_low_off;  // overrun at those notes
  engine::AudioClipPtr engine_start;
  std::vector<engine::AudioClipPtr> gear_shifts;  // variants 0..2
  std::vector<engine::AudioClipPtr> crashes;      // low 0, 1, medium 0, 1, high 0, 1
  std::vector<engine::AudioClipPtr> blow_offs;    // variants 0..2
  engine::AudioClipPtr reverse_beeper, wind, brake_squeal, boost, turbo_whistle;
};

// The set, the same objects on every call (main thread). Its clips know their names and lengths
// at once; their samples are made on first use.
const Defaults& defaults();

}  // namespace car_sounds
