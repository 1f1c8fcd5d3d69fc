#pragma once
// WAV files: a streaming writer (16-bit PCM, the mixer's recordings) and a loader for clips.

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/audio/clip.h"

namespace engine {

// Writes interleaved float frames as 16-bit PCM. The header's sizes are filled in by close()
// (and by the destructor), so an unfinished file is still readable up to its last write.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False when the file cannot be created or the format is unusable (channels 1..8).
  bool open(const std::string& path, int sample_rate, int channels);
  // Samples are clamped to -1..1; NaN writes 0.
  void write(const float* interleaved, int frames);
  void close();
  bool is_open() const { return file_ != nullptr; }
  std::int64_t frames_written() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  int channels_ = 0;
  std::int64_t frames_ = 0;
};

// Loads a PCM WAV file (8, 16, 24 or 32 bit integer, or 32-bit float; any channel count, mixed
// down to mono). A missing, truncated or malformed file logs an error naming the path and
// returns nullptr.
AudioClipPtr load_wav(const std::string& path);

}  // namespace engine
