/*
 * Stores a sound either as finished samples or as a function that makes them later. Count, rate
 * and length are fixed by the constructor in both cases, and samples() runs make_now() on the
 * first read. After that the data comes from made_ if the maker's clip fitted, otherwise from
 * samples_.
 */
#include "engine/audio/clip.h"

#include <cmath>

#include "engine/platform/log.h"

namespace engine {

namespace {
int usable_rate(int sample_rate) { return sample_rate >= 1 ? sample_rate : 48000; }
}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sample_rate)
    : name_(std::move(name)), samples_(std::move(samples)), sample_rate_(usable_rate(sample_rate)) {
  for (float& s : samples_)
    if (!std::isfinite(s)) s = 0.0f;
  count_ = static_cast<std::int64_t>(samples_.size());
  // usable_rate has ruled out a zero divisor: 24000 samples at 48000 Hz last 0.5 s.
  length_ = static_cast<double>(count_) / sample_rate_;
}

AudioClip::AudioClip(std::string name, std::int64_t sample_count, int sample_rate, std::function<AudioClipPtr()> make)
    : name_(std::move(name)), make_(std::move(make)), count_(sample_count > 0 ? sample_count : 0),
      sample_rate_(usable_rate(sample_rate)) {
  length_ = static_cast<double>(count_) / sample_rate_;
  // With no maker the clip is silence from the start, and made() is true at once.
  if (!make_) samples_.assign(static_cast<std::size_t>(count_), 0.0f);
}

const std::vector<float>& AudioClip::samples() const {
  if (make_) make_now();
  return made_ ? made_->samples() : samples_;
}

void AudioClip::make_now() const {
  // Moved out and cleared before the call, so a read of this clip from inside the maker finds
  // samples_ still empty instead of starting the maker again.
  const std::function<AudioClipPtr()> make = std::move(make_);
  make_ = nullptr;
  AudioClipPtr c = make();
  // The made clip is itself finished (its samples are read here at once), so no chain forms.
  if (c && c->sample_count() == count_ && c->sample_rate() == sample_rate_) {
    (void)c->samples();
    // Holding the pointer keeps the samples alive without copying them; samples() returns a
    // reference into that clip.
    made_ = std::move(c);
    return;
  }
  log_error("Audio: the clip " + name_ + " was not made as announced; it plays as silence.");
  // The buffer must match count_, because the mixer indexes the data up to sample_count().
  samples_.assign(static_cast<std::size_t>(count_), 0.0f);
}

AudioClipPtr make_clip(std::string name, std::vector<float> samples, int sample_rate) {
  return std::make_shared<const AudioClip>(std::move(name), std::move(samples), sample_rate);
}

AudioClipPtr make_clip_on_first_use(std::string name, std::int64_t sample_count, int sample_rate,
                                    std::function<AudioClipPtr()> make) {
  return std::make_shared<const AudioClip>(std::move(name), sample_count, sample_rate, std::move(make));
}

}  // namespace engine
