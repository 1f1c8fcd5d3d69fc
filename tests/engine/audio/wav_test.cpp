// WAV files: what the mixer records reads back, and broken files are refused, not crashed on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "engine/audio/wav.h"
#include "engine/platform/log.h"

using namespace engine;

namespace {

std::string temp(const std::string& name) { return std::string(DT_BINARY_DIR) + "/" + name; }

// The stream is a temporary, so it is flushed and closed when the statement ends, and a load_wav()
// on the next line sees every byte.
void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Wav, StereoRecordingReadsBackAsItsMonoMix) {
  const std::string path = temp("wav_roundtrip_test.wav");
  // Left 0.5, right -0.25, then out-of-range and NaN samples that must be clamped and zeroed.
  const float frames[] = {0.5f, -0.25f, 0.5f, -0.25f, 3.0f, 3.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f};
  WavWriter w;
  ASSERT_TRUE(w.open(path, 48000, 2));
  // The count is in frames, not floats: 8 interleaved values over 2 channels make 4 frames.
  w.write(frames, 4);
  w.close();
  const AudioClipPtr clip = load_wav(path);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->sample_rate(), 48000);
  ASSERT_EQ(clip->sample_count(), 4);
  // (0.5 - 0.25) / 2 = 0.125 to 16-bit precision; the clamped pair reads 32767 / 32768.
  EXPECT_NEAR(clip->samples()[0], 0.125f, 1e-4f);
  EXPECT_NEAR(clip->samples()[2], 1.0f, 1e-4f);
  // The NaN on the left becomes 0 and the right is already 0, so the mix is exactly 0 and needs no
  // tolerance.
  EXPECT_EQ(clip->samples()[3], 0.0f);
  std::remove(path.c_str());
}

TEST(Wav, BrokenFilesAreRefusedWithALogLine) {
  set_log_quiet(true);
  // The explicit length keeps the zero bytes, which would otherwise end the string at the first
  // one. It must match the literal: 4 + 4 + 4 = 12 here, and 8 of chunk header plus 16 of body =
  // 24 for the fmt chunks.
  const std::string riff = std::string("RIFF\x24\0\0\0WAVE", 12);
  const std::string fmt16 = std::string("fmt \x10\0\0\0\x01\0\x01\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 24);
  const std::string fmt_float64 = std::string("fmt \x10\0\0\0\x03\0\x01\0\x80\xbb\0\0\0\xee\x02\0\x08\0\x40\0", 24);
  struct Case { std::string what, bytes; };
  const Case cases[] = {
      {"empty", ""},
      {"not riff", "hello world, this is not a wav file"},
      {"no chunks", riff},
      {"no data", riff + fmt16},
      {"short fmt", riff + std::string("fmt \x10\0\0\0\x01\0", 10)},
      {"64-bit float", riff + fmt_float64 + std::string("data\x08\0\0\0\0\0\0\0\0\0\0\0", 16)},
      {"zero channels", riff + std::string("fmt \x10\0\0\0\x01\0\0\0\x80\xbb\0\0\0\x77\x01\0\x02\0\x10\0", 24) +
                            std::string("data\x02\0\0\0\0\0", 10)},
  };
  for (const Case& c : cases) {
    const std::string path = temp("wav_broken_test.wav");
    write_bytes(path, c.bytes);
    // Emptied for each case, so the count below covers this load alone: one line per refused file,
    // neither silence nor a cascade.
    clear_log();
    EXPECT_FALSE(load_wav(path)) << c.what;
    EXPECT_EQ(log_lines().size(), 1u) << c.what;
    std::remove(path.c_str());
  }
  // A data chunk that claims more than the file holds keeps what is there.
  const std::string path = temp("wav_truncated_test.wav");
  // The chunk's size field says 255 bytes but only 4 follow, which is two 16-bit mono samples.
  write_bytes(path, riff + fmt16 + std::string("data\xff\0\0\0\xff\x3f\xff\x3f", 12));
  const AudioClipPtr clip = load_wav(path);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->sample_count(), 2);
  std::remove(path.c_str());
  EXPECT_FALSE(load_wav(temp("no_such_file.wav")));
  // The quiet setting outlasts the test body, so it is put back for the tests that run after it.
  set_log_quiet(false);
}

}  // namespace
