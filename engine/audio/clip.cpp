#include "engine/audio/clip.h"

#include <cmath>

namespace engine {

AudioClip::AudioClip(std::string name, std::vector<float> samples, int sample_rate)
    : name_(std::move(name)), samples_(std::move(samples)),
      sample_rate_(sample_rate >= 1 ? sample_rate : 48000) {
  for (float& s : samples_)
    if (!std::isfinite(s)) s = 0.0f;
  length_ = static_cast<double>(samples_.size()) / sample_rate_;
}

AudioClipPtr make_clip(std::string name, std::vector<float> samples, int sample_rate) {
  return std::make_shared<const AudioClip>(std::move(name), std::move(samples), sample_rate);
}

}  // namespace engine
