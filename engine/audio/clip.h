#pragma once
// AudioClip: a mono sound held in memory as float samples (-1..1) at its own sample rate. Clips
// are immutable once made and shared between sources through AudioClipPtr; the mixer keeps the
// clips of the sources it is playing alive until it has stopped reading them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
 public:
  // Non-finite samples are stored as 0 and a sample rate below 1 Hz (or NaN) as 48000, so a
  // broken clip plays as silence instead of poisoning the mix. An empty clip is allowed: it has
  // length 0 and a source never plays it.
  AudioClip(std::string name, std::vector<float> samples, int sample_rate);

  const std::string& name() const { return name_; }
  int sample_rate() const { return sample_rate_; }            // Hz, usually 48000
  std::int64_t sample_count() const { return static_cast<std::int64_t>(samples_.size()); }
  double length() const { return length_; }                   // seconds at pitch 1
  const std::vector<float>& samples() const { return samples_; }
  const float* data() const { return samples_.data(); }
  bool empty() const { return samples_.empty(); }

 private:
  std::string name_;
  std::vector<float> samples_;
  int sample_rate_;
  double length_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Shorthand for std::make_shared<const AudioClip>(...).
AudioClipPtr make_clip(std::string name, std::vector<float> samples, int sample_rate);

}  // namespace engine
