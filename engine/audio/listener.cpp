/*
 * Keeps the listener in the mixer's list while enabled, remembering the mixer for its removal.
 */
#include "engine/audio/listener.h"

#include "engine/audio/mixer.h"
#include "engine/core/scene_object.h"

namespace engine {

void AudioListener::on_enable() {
  mixer_ = &object().engine().service<AudioMixer>();
  mixer_->add_listener(this);
}

void AudioListener::on_disable() {
  if (mixer_) mixer_->remove_listener(this);
}

void AudioListener::on_destroy() {
  // After on_disable this finds nothing left to erase.
  if (mixer_) mixer_->remove_listener(this);
  mixer_ = nullptr;
}

}  // namespace engine
