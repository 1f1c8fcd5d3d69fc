/*
 * Streams float audio out as 16-bit WAV and decodes WAV files into mono clips. On the writing
 * side, open() lays down a header with a zero data size, write() appends converted samples and
 * counts frames, and close() seeks back to fill in the sizes from that count. Loading reads the
 * whole file into memory, walks its chunks to find the format and the samples, then averages the
 * channels of each frame.
 */
#include "engine/audio/wav.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/platform/log.h"

namespace engine {
namespace {

// Least significant byte first whatever the host's byte order, as RIFF wants: 0x1234 is stored as
// 34 12 00 00.
void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t get_u32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before its shift, since 128 or more shifted by 24 does not
  // fit an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t get_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The canonical 44-byte header of a PCM file holding `data_bytes` of samples.
void header(std::uint8_t* h, int rate, int channels, std::uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own eight leading bytes: 44 - 8 = 36 of header, plus the samples.
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // PCM
  put_u16(h + 22, static_cast<std::uint16_t>(channels));
  put_u32(h + 24, static_cast<std::uint32_t>(rate));
  put_u32(h + 28, static_cast<std::uint32_t>(rate * channels * 2));
  put_u16(h + 32, static_cast<std::uint16_t>(channels * 2));
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, int sample_rate, int channels) {
  // Finishes a recording still open, even when the new format is then refused.
  close();
  if (channels < 1 || channels > 8 || sample_rate < 1) return false;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  channels_ = channels;
  frames_ = 0;
  std::uint8_t h[44];
  header(h, sample_rate, channels, 0);
  std::fwrite(h, 1, sizeof h, file_);
  // Remember the rate for close(): it lives in the header already written.
  return true;
}

void WavWriter::write(const float* interleaved, int frames) {
  if (!file_ || frames <= 0) return;
  // Converts 512 samples at a time on the stack, so a call of any length needs no allocation. k
  // counts samples, not frames, so a batch may end in the middle of a frame.
  std::uint8_t buf[2 * 512];
  const int total = frames * channels_;
  int k = 0;
  while (k < total) {
    const int n = std::min(total - k, 512);
    for (int i = 0; i < n; ++i) {
      float v = interleaved[k + i];
      // NaN is the one value unequal to itself. It has to go before the clamp, whose comparisons
      // are both false for NaN and would let it through to lrint.
      if (!(v == v)) v = 0.0f;
      v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
      // Scaling by 32767 keeps both ends in range: 1.0 gives 32767 and -1.0 gives -32767, stored
      // as 0x8001.
      put_u16(buf + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lrint(v * 32767.0f))));
    }
    std::fwrite(buf, 2, static_cast<std::size_t>(n), file_);
    k += n;
  }
  frames_ += frames;
}

void WavWriter::close() {
  if (!file_) return;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames_ * channels_ * 2);
  std::uint8_t sizes[4];
  put_u32(sizes, 36 + data_bytes);
  // Offsets 4 and 40 are where header() put the RIFF size and the data size.
  std::fseek(file_, 4, SEEK_SET);
  std::fwrite(sizes, 1, 4, file_);
  put_u32(sizes, data_bytes);
  std::fseek(file_, 40, SEEK_SET);
  std::fwrite(sizes, 1, 4, file_);
  std::fclose(file_);
  // A second close(), such as the destructor's after an explicit one, now returns at once. frames_
  // is kept until the next open(), so frames_written() still answers.
  file_ = nullptr;
}

AudioClipPtr load_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log_error("Audio: cannot open the sound file " + path);
    return nullptr;
  }
  // The extra parentheses stop this from parsing as a function declaration. `data` below points
  // into f, so f must outlive the decoding.
  const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto bad = [&](const char* why) {
    log_error("Audio: " + path + " is not a usable WAV file (" + why + ")");
    return AudioClipPtr{};
  };
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0)
    return bad("no RIFF/WAVE header");
  int format = 0, channels = 0, rate = 0, bits = 0;
  const std::uint8_t* data = nullptr;
  std::size_t data_size = 0;
  std::size_t at = 12;
  // Each chunk is a 4-byte id, a 4-byte size and the body. The condition also keeps the
  // subtraction for avail from wrapping below zero.
  while (at + 8 <= f.size()) {
    const std::uint32_t size = get_u32(f.data() + at + 4);
    const std::size_t body = at + 8;
    const std::size_t avail = f.size() - body;
    if (std::memcmp(f.data() + at, "fmt ", 4) == 0) {
      if (size < 16 || avail < 16) return bad("short format chunk");
      format = get_u16(f.data() + body);
      channels = get_u16(f.data() + body + 2);
      rate = static_cast<int>(get_u32(f.data() + body + 4));
      bits = get_u16(f.data() + body + 14);
      // 0xFFFE marks the extensible format, whose real format code is the first two bytes of the
      // sub-format GUID, 24 bytes into the chunk.
      if (format == 0xFFFE && size >= 26 && avail >= 26) format = get_u16(f.data() + body + 24);
    } else if (std::memcmp(f.data() + at, "data", 4) == 0) {
      data = f.data() + body;
      data_size = size < avail ? size : avail;  // a truncated file keeps what it has
    }
    if (size > avail) break;
    // Chunks are padded to an even length: a body of 5 bytes takes 6. Without the extra byte the
    // next id would be read one byte early.
    at = body + size + (size & 1);
  }
  if (!format) return bad("no format chunk");
  if (!data) return bad("no data chunk");
  if (channels < 1 || rate < 1) return bad("bad channel count or rate");
  const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool flt = format == 3 && bits == 32;
  if (!pcm && !flt) return bad("unsupported sample format");
  const std::size_t bytes = static_cast<std::size_t>(bits / 8);
  // The division drops an incomplete last frame: 10 bytes of 16-bit stereo make 2 frames.
  const std::size_t frames = data_size / (bytes * static_cast<std::size_t>(channels));
  std::vector<float> out(frames, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) {
      const std::uint8_t* p = data + (i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * bytes;
      float v = 0.0f;
      if (flt) {
        std::memcpy(&v, p, 4);
      } else if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 255 about 0.992.
        v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
      } else if (bits == 16) {
        v = static_cast<float>(static_cast<std::int16_t>(get_u16(p))) / 32768.0f;
      } else if (bits == 24) {
        // The three bytes fill the top of the word so that the shift back down extends the sign:
        // FF FF FF becomes 0xFFFFFF00, then -1.
        const std::int32_t s = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) | (static_cast<std::uint32_t>(p[2]) << 24)) >> 8;
        v = static_cast<float>(s) / 8388608.0f;
      } else {
        v = static_cast<float>(static_cast<std::int32_t>(get_u32(p))) / 2147483648.0f;
      }
      sum += v;
    }
    out[i] = sum / static_cast<float>(channels);
  }
  std::string name = path;
  if (const auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return make_clip(std::move(name), std::move(out), rate);
}

}  // namespace engine
