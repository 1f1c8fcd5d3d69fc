/*
 * Holds a sound source's play state, which the mixer reads at its next snapshot. Play, seek and
 * clip changes also grow the generation, telling the voice to jump to the new head. Enabling
 * registers the source; before that, play() changes state alone.
 */
#include "engine/audio/source.h"

#include <cmath>

#include "engine/audio/filter.h"
#include "engine/audio/mixer.h"
#include "engine/core/scene_object.h"

namespace engine {

void AudioSource::set_clip(AudioClipPtr clip) {
  clip_ = std::move(clip);
  playing_ = false;
  fresh_ = false;
  head_ = 0.0;
  ++generation_;
}

void AudioSource::play() {
  head_ = 0.0;
  ++generation_;
  playing_ = clip_ && !clip_->empty();
  fresh_ = playing_;
  if (playing_) playing_started();
}

void AudioSource::playing_started() {
  // A source stopped and replayed before the next snapshot is still listed, so this check avoids a
  // second entry.
  if (registered_ && !listed_ && mixer_) mixer_->list_playing(this);
}

void AudioSource::stop() {
  playing_ = false;
  fresh_ = false;
  head_ = 0.0;
}

double AudioSource::time() const {
  return clip_ ? head_ / clip_->sample_rate() : 0.0;
}

void AudioSource::set_time(double seconds) {
  if (!clip_ || clip_->empty() || !std::isfinite(seconds)) {
    head_ = 0.0;
  } else {
    const double len = static_cast<double>(clip_->sample_count());
    double h = seconds * clip_->sample_rate();
    if (loop) {
      h = std::fmod(h, len);
      // fmod keeps the sign: in a 48000-sample clip, -12000 stays -12000 and becomes 36000 here.
      if (h < 0.0) h += len;
    } else {
      h = h < 0.0 ? 0.0 : (h > len ? len : h);
    }
    head_ = h;
  }
  ++generation_;
}

void AudioSource::on_enable() {
  mixer_ = &object().engine().service<AudioMixer>();
  mixer_->add_source(this);
}

void AudioSource::on_disable() {
  if (mixer_) mixer_->remove_source(this);
}

void AudioSource::on_destroy() {
  if (mixer_) mixer_->remove_source(this);
  mixer_ = nullptr;
}

// --- filters: their sources' look-up -----------------------------------------------------------

void AudioFilter::on_create() { sources_look_again(); }
void AudioFilter::on_destroy() { sources_look_again(); }

void AudioFilter::sources_look_again() const {
  // Only a flag is set, so several filters changing between snapshots cost each source one
  // look-up.
  for (AudioSource* s : object().get_components<AudioSource>()) s->filters_stale_ = true;
}

}  // namespace engine
