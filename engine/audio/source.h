#pragma once
// AudioSource: plays one clip from its object's position. Tuning values are public fields that
// game code sets at any time; the mixer reads them once per frame (in the drawing phase, after
// on_late_frame) and publishes them to the audio thread, so a change made during a frame is heard
// from the next published block on.
//
// Distance model (3-D sources, linear rolloff):
//   distance <= min_distance                 gain 1
//   min_distance < distance < max_distance   gain falls linearly from 1 to 0
//   distance >= max_distance                 gain 0 (silent)
// A source whose min_distance and max_distance are both 0 is 2-D: no distance attenuation, no
// pan and no doppler. max_distance <= min_distance (but not both 0) reads as a hard edge: full
// gain up to max_distance, silent beyond it.
//
// Pan: the source's direction in the listener's frame (+X is the listener's right) gives a
// balance between 0 (centre, both channels at full gain) and 0.8 (directly to one side: that
// side full, the other at 0.2).
//
// Doppler: the frequency seen by the listener, (c - v_listener) / (c - v_source) with c = 343 m/s
// and both velocities along the source-to-listener line, scaled by doppler_level and clamped to
// 0.5..2. Velocities come from how far the objects moved since the last frame; a jump faster
// than 300 m/s is taken as a teleport and counts as standing still.
//
// Time: play heads advance on the unscaled (real) clock, so a time scale of 0 does not freeze
// sound. To freeze everything use AudioMixer::set_paused. A non-looping source stops by itself
// (playing() turns false) once its play head has passed the end of the clip.
//
// A disabled source (or one on an inactive object) is not heard and its play head holds; it
// resumes where it was when enabled again.

#include <cstdint>
#include <vector>

#include "engine/audio/biquad.h"
#include "engine/audio/clip.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class AudioMixer;

class AudioFilter;

class AudioSource : public Component {
 public:
  // What the mixer reads of a playing source every frame fills the cache line that starts here:
  // these tuning values, then the clip, the play head and the flags below (private). The rest of
  // the source, and its Component part, are read only when it registers, starts or changes its
  // filters (a city of cars has a thousand sources playing, each read once a frame).
  alignas(64) float volume = 1.0f;  // 0..1; clamped, NaN is silent
  float pitch = 1.0f;          // playback rate, 1 = as recorded; 0 holds the play head and is
                               // silent; negative or NaN reads as 0; capped at 8
  bool loop = false;
  float min_distance = 1.0f;   // m; full volume inside
  float max_distance = 500.0f; // m; silent beyond; both 0 makes the source 2-D
  float doppler_level = 1.0f;  // 0 = no doppler, 1 = physical; clamped to 0..5
  int bus = 0;                 // the mixer bus it is heard through, 0..AudioMixer::kBusCount-1
                               // (out of range reads as 0); the game names the buses

  AudioSource() = default;
  explicit AudioSource(AudioClipPtr clip) : clip_(std::move(clip)) {}

  // Changing the clip stops the source and puts the play head back to 0.
  void set_clip(AudioClipPtr clip);
  const AudioClipPtr& clip() const { return clip_; }

  // Starts the clip from the beginning (restarts it when it is already playing). Without a clip,
  // or with an empty clip, nothing plays and playing() stays false.
  void play();
  // Stops and puts the play head back to 0.
  void stop();
  bool playing() const { return playing_; }

  // Play head in seconds of the clip (0..length) and in clip samples. Setting it while playing
  // jumps there; out-of-range values are clamped (wrapped when looping), NaN reads as 0.
  double time() const;
  void set_time(double seconds);
  double time_samples() const { return head_; }

  bool is_3d() const { return !(min_distance == 0.0f && max_distance == 0.0f); }

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class AudioMixer;
  friend class AudioFilter;
  // --- the rest of the mixer's line (see volume) ---
  AudioClipPtr clip_;
  double head_ = 0.0;          // play head in clip samples
  bool playing_ = false;
  bool fresh_ = false;         // started this frame: the head starts moving next frame
  // The filters below are looked up again at the next snapshot (a filter was created on the
  // object or destroyed).
  bool filters_stale_ = true;
  std::uint32_t generation_ = 0;  // grows on every play() / set_time(): the mixer jumps
  // --- read on registration and when playing starts ---
  std::uint64_t id_ = 0;       // mixer voice id, given at registration
  AudioMixer* mixer_ = nullptr;
  bool registered_ = false;    // in the mixer's sources (enabled on an active object)
  bool listed_ = false;        // in the mixer's playing list
  std::uint64_t order_ = 0;    // registration order, given by the mixer
  void playing_started();      // tells the mixer when play() starts a registered source
  // The filters on this source's object, looked up again only after a filter was created on it
  // or destroyed (AudioFilter tells the sources on its object; a search every frame of every
  // source is the mixer's largest cost otherwise).
  std::vector<Ref<AudioFilter>> filters_;
  // The coefficients last designed for each filter in filters_ (same index), with the settings
  // they were designed for: a filter whose cutoff, resonance and kind are unchanged reuses them
  // instead of being designed again every frame. Emptied whenever filters_ is looked up again.
  struct DesignedFilter {
    bool designed = false;
    float cutoff_hz = 0.0f, resonance_q = 0.0f;
    bool high_pass = false;
    BiquadCoeffs coeffs;
  };
  std::vector<DesignedFilter> designed_;
};

}  // namespace engine
