/*
 * Builds a car's sounds as small scene objects gathered under one container child of the owner,
 * and fills the settings' clip slots with shared defaults. The class keeps no state: the container
 * is looked up by name on each call, and a filter finds its place through the source it is given.
 * DefaultClips is separate from source creation, so it affects only callers that take their clip
 * from the settings afterwards.
 */
#include "vkt/audio_source_factory.h"

#include "engine/audio/filter.h"
#include "engine/audio/source.h"
#include "engine/core/engine.h"
#include "vkt/car_sounds.h"
#include "vkt/settings.h"

engine::SceneObject* VKT_AudioSourceFactory::Container(const engine::SceneObject& owner) {
  return owner.find_child(kContainerName);
}

// Never looks for an existing source: two calls with the same audioName make two objects side by
// side in the container.
engine::AudioSource& VKT_AudioSourceFactory::NewAudioSource(engine::SceneObject& owner, const std::string& audioName,
                                                            float minDistance, float maxDistance, float volume,
                                                            engine::AudioClipPtr clip, bool loop, bool playNow,
                                                            bool destroyAfterFinished) {
  engine::SceneObject* container = Container(owner);
  if (!container) {
    container = &engine::create_object(kContainerName, &owner);
    container->node().set_local_position({0, 0, 0});
    container->node().set_local_rotation(engine::Quat{1, 0, 0, 0});
  }
  engine::SceneObject& o = engine::create_object(audioName, container);
  o.node().set_position_and_rotation(owner.node().position(), owner.node().rotation());

  // Read before the clip is moved into the source below; afterwards the pointer is null, the
  // length would come out as 0 and a one-shot would be removed at once.
  const double length = clip ? clip->length() : 0.0;
  engine::AudioSource& source = o.add_component<engine::AudioSource>(std::move(clip));
  source.min_distance = minDistance;
  source.max_distance = maxDistance;
  source.volume = volume;
  source.loop = loop;
  source.doppler_level = kDopplerLevel;
  if (playNow) source.play();
  // The countdown starts here, whether or not the source is playing, and takes no account of loop.
  // A caller must not keep the returned reference beyond it.
  if (destroyAfterFinished) engine::destroy(o, static_cast<float>(length));
  return source;
}

engine::AudioHighPassFilter& VKT_AudioSourceFactory::NewHighPassFilter(engine::AudioSource& source, float cutoffHz,
                                                                       float resonance) {
  return source.object().add_component<engine::AudioHighPassFilter>(cutoffHz, resonance);
}

engine::AudioLowPassFilter& VKT_AudioSourceFactory::NewLowPassFilter(engine::AudioSource& source, float cutoffHz) {
  return source.object().add_component<engine::AudioLowPassFilter>(cutoffHz);
}

namespace {
// The settings asset holds mutable clip pointers; the synthesised clips are immutable. No one
// writes through the settings' pointers, so the cast only meets the asset's declared type.
std::shared_ptr<engine::AudioClip> slot(engine::AudioClipPtr clip) { return std::const_pointer_cast<engine::AudioClip>(clip); }
}  // namespace

void VKT_AudioSourceFactory::DefaultClips(VKTSettings& s) {
  const car_sounds::Defaults& made = car_sounds::defaults();
  auto fill_all = [](std::vector<std::shared_ptr<engine::AudioClip>>& slots, const std::vector<engine::AudioClipPtr>& clips) {
    // A list is filled whole or not at all: one holding a single clip keeps just that one.
    if (slots.empty())
      for (const engine::AudioClipPtr& c : clips) slots.push_back(slot(c));
  };
  fill_all(s.gearShiftingClips, made.gear_shifts);
  fill_all(s.crashClips, made.crashes);
  fill_all(s.blowoutClip, made.blow_offs);
  // Single slots are tested one by one, so a scene can set its own wind clip and still get the
  // other defaults.
  if (!s.reversingClip) s.reversingClip = slot(made.reverse_beeper);
  if (!s.windClip) s.windClip = slot(made.wind);
  if (!s.brakeClip) s.brakeClip = slot(made.brake_squeal);
  if (!s.NOSClip) s.NOSClip = slot(made.boost);
  if (!s.turboClip) s.turboClip = slot(made.turbo_whistle);
}
