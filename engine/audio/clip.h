#pragma once
// AudioClip: a mono sound held in memory as float samples (-1..1) at its own sample rate. Clips
// are immutable once made and shared between sources through AudioClipPtr; the mixer keeps the
// clips of the sources it is playing alive until it has stopped reading them.
//
// A clip can also be made on first use (make_clip_on_first_use): its name, length and rate are
// known at once, and its samples are made the first time anything reads them. The mixer reads
// them only to be heard: while publishing with an output device open, or in render() without
// one. A headless run that nobody listens to never makes them; that is what keeps starting a
// scene full of sound sources cheap. Reading happens on the main thread (render() without a
// device is called there too), so the making never needs a lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
 public:
  // Non-finite samples are stored as 0 and a sample rate below 1 Hz (or NaN) as 48000, so a
  // broken clip plays as silence instead of poisoning the mix. An empty clip is allowed: it has
  // length 0 and a source never plays it.
  AudioClip(std::string name, std::vector<float> samples, int sample_rate);
  // A clip made on first use: `make` runs once, when the samples are first read. A made clip of
  // another length or rate than announced (a mistake in the maker) is heard as silence of the
  // announced length, with an error in the log. A negative count reads as 0.
  AudioClip(std::string name, std::int64_t sample_count, int sample_rate, std::function<AudioClipPtr()> make);

  const std::string& name() const { return name_; }
  int sample_rate() const { return sample_rate_; }            // Hz, usually 48000
  std::int64_t sample_count() const { return count_; }
  double length() const { return length_; }                   // seconds at pitch 1
  bool empty() const { return count_ == 0; }
  // The samples; the first read of a clip made on first use makes them (main thread).
  const std::vector<float>& samples() const;
  const float* data() const { return samples().data(); }
  // Whether the samples exist yet (always, unless made on first use and not read so far).
  bool made() const { return !make_; }

 private:
  void make_now() const;

  std::string name_;
  mutable std::vector<float> samples_;
  mutable AudioClipPtr made_;                      // what `make` returned, when it fitted
  mutable std::function<AudioClipPtr()> make_;     // cleared once run
  std::int64_t count_;
  int sample_rate_;
  double length_;
};

// Shorthand for std::make_shared<const AudioClip>(...).
AudioClipPtr make_clip(std::string name, std::vector<float> samples, int sample_rate);
AudioClipPtr make_clip_on_first_use(std::string name, std::int64_t sample_count, int sample_rate,
                                    std::function<AudioClipPtr()> make);

}  // namespace engine
