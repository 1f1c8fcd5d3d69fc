#pragma once
// Sounds made in code. Every function is deterministic (fixed seeds: the same call gives the same
// samples on every run and machine) and returns a new mono clip at 48 kHz, peak about 0.9.
// Loops are seamless: the last sample runs on into the first without a step or a click.
//
// Engine layers are built around the firing frequency of the note (Hz at pitch 1); the car plays
// them at pitch 0.75..1.75, so a low layer at 60 Hz sweeps about 45..105 Hz.

#include "engine/audio/clip.h"

namespace engine::synth {

enum class EngineLayer {
  Idle,         // lumpy, quiet, at idle speed
  Low,          // full and throaty: low engine speed on throttle
  Medium,       // mid range
  High,         // bright, rasping, many upper harmonics
  OffThrottle,  // overrun: thinner, with crackle, for the off-throttle layers
};

// Usual base frequencies of each layer (Hz).
float default_base_hz(EngineLayer layer);

// A 1 s (about) loop of the engine note; base_hz <= 0 or NaN uses default_base_hz(layer).
AudioClipPtr engine_loop(EngineLayer layer, float base_hz = 0.0f);
// Starter cranking for ~0.8 s, then the engine catches and settles to idle: about 1.6 s, one shot.
AudioClipPtr engine_start();
// Gearbox clunk, about 0.2 s; variants 0, 1, 2 differ in weight and click (others wrap).
AudioClipPtr gear_shift(int variant = 0);
// Reverse beeper: 1 s loop, a 1 kHz beep for half of it.
AudioClipPtr reverse_beeper();
// Wind noise: 2 s loop of low-passed noise that slowly swells.
AudioClipPtr wind();
// Brake squeal: 1 s loop, a wavering tone near 3 kHz over a scrape of noise.
AudioClipPtr brake_squeal();

enum class CrashSize { Low, Medium, High };
// Crash: a thump, crunching noise and ringing metal; about 0.7 / 1.0 / 1.4 s. Each size has
// variants (others wrap) so repeated crashes do not sound the same.
AudioClipPtr crash(CrashSize size, int variant = 0);
// Turbo whistle: 1 s loop of a 4 kHz whine with a faint hiss (played at pitch 2..3 through a
// 10 kHz high-pass by the car).
AudioClipPtr turbo_whistle();
// Boost (nitrous) hiss: 2 s loop of bright noise.
AudioClipPtr boost();
// Blow-off valve: a 0.5 s falling hiss; variants 0, 1, 2 (others wrap).
AudioClipPtr blow_off(int variant = 0);

}  // namespace engine::synth
