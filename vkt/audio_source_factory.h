#pragma once
// VKT_AudioSourceFactory: how the vehicle package makes a car's sound sources. Every source is a
// scene object of its own under the owner's child "All Audio Sources" (made on first use), placed
// at the owner's position and rotation, so that each sound can be found, filtered and removed by
// itself.
//
//   NewAudioSource(owner, name, min, max, volume, clip, loop, playNow, destroyAfterFinished)
//     min, max      distances in metres: full volume inside min, silent beyond max; both 0
//                   makes the source 2-D (no attenuation, pan or doppler)
//     volume        0..1 at creation
//     playNow       starts at once
//     destroyAfterFinished
//                   the object removes itself after the clip's length (at pitch 1, in scaled
//                   time), or at the end of this frame when there is no clip
//   The doppler level is always 0.5: a passing car bends the pitch a little, never a siren.
//
//   NewHighPassFilter(source, cutoff Hz, resonance)  passes what lies above the cutoff
//   NewLowPassFilter(source, cutoff Hz)               passes what lies below it
//   Both go on the source's own object, after the filters already there.
//
// Buses (engine::AudioSource::bus): the player's engine volume is kEngineBus, which carries the
// engine layers, the idle, the engine start, the turbo and its blow-off and the boost hiss; every
// other sound (wind, brakes, the reverse beeper, gear shifts, crashes, and whatever else the game
// plays) is kEffectsBus, the mixer's default bus.
//
// DefaultClips fills every empty clip slot of the settings asset with the cars' shared sounds
// (vkt/car_sounds.h, made once per process); clips that a scene set stay as they are.

#include <memory>
#include <string>

#include "engine/audio/clip.h"
#include "engine/core/scene_object.h"

namespace engine {
class AudioSource;
class AudioLowPassFilter;
class AudioHighPassFilter;
}  // namespace engine
class VKTSettings;

class VKT_AudioSourceFactory {
 public:
  static constexpr const char* kContainerName = "All Audio Sources";
  static constexpr float kDopplerLevel = 0.5f;
  static constexpr int kEffectsBus = 0;
  static constexpr int kEngineBus = 1;

  static engine::AudioSource& NewAudioSource(engine::SceneObject& owner, const std::string& audioName,
                                             float minDistance, float maxDistance, float volume,
                                             engine::AudioClipPtr clip, bool loop, bool playNow,
                                             bool destroyAfterFinished);
  static engine::AudioHighPassFilter& NewHighPassFilter(engine::AudioSource& source, float cutoffHz,
                                                        float resonance);
  static engine::AudioLowPassFilter& NewLowPassFilter(engine::AudioSource& source, float cutoffHz);

  // The "All Audio Sources" child of owner, or nullptr before the first source.
  static engine::SceneObject* Container(const engine::SceneObject& owner);

  static void DefaultClips(VKTSettings& settings);
};
