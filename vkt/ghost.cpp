/*
 * Turns a drive into timed poses, stores them as a checksummed byte string and moves an object
 * along them again. GhostRecorder fills a GhostTrack between start() and finish(); keep_if_best()
 * serializes it to disk when it beats the stored run, and load_ghost() reads a file back through
 * parse(). While playing, GhostPlayer asks pose_at() for the pose of the current frame.
 * serialize() and parse() must agree on field order and widths, so a change to one needs the same
 * change in the other and a new kVersion.
 */
#include "vkt/ghost.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace {

constexpr char kMagic[8] = {'D', 'T', 'G', 'H', 'O', 'S', 'T', '\0'};

// Table-driven CRC-32, lowest bit first, over the first n bytes; n must not exceed bytes.size().
// The table is built once, on the first call, and t[i] holds the result of putting byte value i
// through eight single-bit steps.
std::uint32_t crc32(const std::string& bytes, std::size_t n) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ static_cast<unsigned char>(bytes[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Little-endian writing and reading; the reader fails once past the end and stays failed.
struct Writer {
  std::string out;
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  // Copies the float's bits with memcpy, which respects the aliasing rules, and lets u32() fix the
  // byte order whatever the host's is.
  void f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void i16(std::int16_t s) {
    const auto v = static_cast<std::uint16_t>(s);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  }
};

struct Reader {
  const std::string& in;
  std::size_t pos = 0, end = 0;
  bool ok = true;
  bool take(std::size_t n) {
    // Comparing the room left with n, instead of pos + n with end, can't wrap around for a huge n;
    // it relies on pos never passing end. take() only checks, so the caller advances pos itself.
    if (!ok || end - pos < n) return ok = false;
    return true;
  }
  std::uint32_t u32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    // Without the unsigned char step, a byte above 127 could be sign-extended and set the higher
    // bits of v.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 4;
    return v;
  }
  float f32() {
    const std::uint32_t v = u32();
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  std::int16_t i16() {
    if (!take(2)) return 0;
    const auto v = static_cast<std::uint16_t>(static_cast<unsigned char>(in[pos]) |
                                              (static_cast<unsigned char>(in[pos + 1]) << 8));
    pos += 2;
    return static_cast<std::int16_t>(v);
  }
};

std::int16_t quantise(float q) {
  // Maps 1.0 to 32767 and 0.5 to 16384 (16383.5 rounded away from zero). The clamp matters because
  // a component rounded slightly above 1 would not fit in 16 bits.
  return static_cast<std::int16_t>(std::lround(std::clamp(q, -1.0f, 1.0f) * 32767.0f));
}

engine::Vec3 catmull_rom(const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p2,
                         const engine::Vec3& p3, float u) {
  // The curve passes through p1 at u = 0 and p2 at u = 1; p0 and p3 only shape its tangents, (p2 -
  // p0) / 2 at the start and (p3 - p1) / 2 at the end.
  const float u2 = u * u, u3 = u2 * u;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

}  // namespace

// --- the track --------------------------------------------------------------------------------

GhostSample GhostTrack::pose_at(float t) const {
  // An empty track gives the default pose and must leave here, because size() - 1 below would wrap
  // around. Otherwise, at 5 Hz, t = 0.5 gives x = 2.5: samples 2 and 3 blended with u = 0.5.
  if (samples.empty()) return {};
  const float x = std::clamp(t * rate_hz, 0.0f, static_cast<float>(samples.size() - 1));
  const auto i = static_cast<std::size_t>(x);
  // The last sample has no successor to blend with; a track of one sample also ends here.
  if (i + 1 >= samples.size()) return samples.back();
  const float u = x - static_cast<float>(i);
  const auto& a = samples[i];
  const auto& b = samples[i + 1];
  // At the ends the missing neighbour is the segment mirrored, so the curve leaves the first
  // sample and reaches the last at the speed of its segment instead of half of it.
  const engine::Vec3 before = i > 0 ? samples[i - 1].position : 2.0f * a.position - b.position;
  // With just two samples at 0 and 10 along an axis, before is -10 and after is 20, which makes
  // the curve a straight line at constant speed.
  const engine::Vec3 after = i + 2 < samples.size() ? samples[i + 2].position : 2.0f * b.position - a.position;
  GhostSample s;
  s.position = catmull_rom(before, a.position, b.position, after, u);
  s.rotation = glm::slerp(a.rotation, b.rotation, u);
  return s;
}

float GhostTrack::gap_at(std::size_t k, float t) const {
  if (k >= checkpoint_times.size()) return std::nanf("");
  return t - checkpoint_times[k];
}

std::string GhostTrack::serialize() const {
  Writer w;
  w.out.append(kMagic, sizeof kMagic);
  w.u32(kVersion);
  w.u32(static_cast<std::uint32_t>(course.size()));
  w.out += course;
  w.u32(static_cast<std::uint32_t>(vehicle));
  w.f32(rate_hz);
  w.f32(finish_time);
  w.u32(static_cast<std::uint32_t>(checkpoint_times.size()));
  for (float t : checkpoint_times) w.f32(t);
  w.u32(static_cast<std::uint32_t>(samples.size()));
  for (const auto& s : samples) {
    w.f32(s.position.x);
    w.f32(s.position.y);
    w.f32(s.position.z);
    // Unit length keeps the components within -1..1, the range quantise() can hold.
    const engine::Quat q = glm::normalize(s.rotation);
    w.i16(quantise(q.x));
    w.i16(quantise(q.y));
    w.i16(quantise(q.z));
    w.i16(quantise(q.w));
  }
  w.u32(crc32(w.out, w.out.size()));
  return w.out;
}

bool GhostTrack::parse(const std::string& bytes, GhostTrack& out, std::string& error) {
  // The least size is the magic plus version and checksum, 16 bytes, so that the size() - 4 below
  // can't wrap around.
  if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = "not a ghost file";
    return false;
  }
  Reader r{bytes, sizeof kMagic, bytes.size() - 4};
  const std::uint32_t version = r.u32();
  // Checked ahead of the checksum so that a file of another format is reported by its version and
  // not as damaged.
  if (version != kVersion) {
    error = "ghost format " + std::to_string(version) + ", this build reads " + std::to_string(kVersion);
    return false;
  }
  Reader tail{bytes, bytes.size() - 4, bytes.size()};
  if (tail.u32() != crc32(bytes, bytes.size() - 4)) {
    error = "checksum mismatch (the file is damaged)";
    return false;
  }
  GhostTrack t;
  const std::uint32_t course_len = r.u32();
  if (course_len > kMaxCourseBytes || !r.take(course_len)) {
    error = "bad course name";
    return false;
  }
  t.course.assign(bytes, r.pos, course_len);
  r.pos += course_len;
  const std::uint32_t vehicle = r.u32();
  t.rate_hz = r.f32();
  t.finish_time = r.f32();
  // The ranges are written as negated "inside" tests because a NaN fails every comparison and is
  // refused that way.
  if (!r.ok || vehicle < 1 || vehicle > 15 || !(t.rate_hz >= 1.0f && t.rate_hz <= 120.0f) ||
      !(t.finish_time >= 0.0f && t.finish_time < 86400.0f)) {
    error = "bad header values";
    return false;
  }
  t.vehicle = static_cast<int>(vehicle);
  const std::uint32_t checkpoints = r.u32();
  // The cap comes first, then take() proves that the bytes are there, so a false count can't drive
  // the loop below. The sample count is treated alike before its reserve().
  if (checkpoints > kMaxCheckpoints || !r.take(std::size_t{checkpoints} * 4)) {
    error = "bad checkpoint count";
    return false;
  }
  float last = 0.0f;
  for (std::uint32_t i = 0; i < checkpoints; ++i) {
    const float ct = r.f32();
    // Equal times pass; a time below the previous one, past the finish or NaN does not.
    if (!(ct >= last && ct <= t.finish_time)) {
      error = "checkpoint times out of order";
      return false;
    }
    t.checkpoint_times.push_back(last = ct);
  }
  const std::uint32_t count = r.u32();
  constexpr std::size_t kSampleBytes = 20;
  // The samples must fill the rest exactly up to the checksum: 226 samples need 4520 bytes, and
  // one byte more or less is refused.
  if (count > kMaxSamples || !r.take(std::size_t{count} * kSampleBytes) || r.end - r.pos != std::size_t{count} * kSampleBytes) {
    error = "bad sample count or file size";
    return false;
  }
  t.samples.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    GhostSample s;
    s.position = {r.f32(), r.f32(), r.f32()};
    const float qx = r.i16() / 32767.0f, qy = r.i16() / 32767.0f, qz = r.i16() / 32767.0f, qw = r.i16() / 32767.0f;
    const engine::Quat q{qw, qx, qy, qz};
    // Quantising leaves the length slightly off 1, so the rotation is rescaled below. A length
    // under 0.5 can't come from a unit quaternion, and refusing it also keeps the division away
    // from zero.
    const float len = glm::length(q);
    if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y) || !std::isfinite(s.position.z) ||
        std::abs(s.position.x) > 1e6f || std::abs(s.position.y) > 1e6f || std::abs(s.position.z) > 1e6f ||
        len < 0.5f) {
      error = "sample " + std::to_string(i) + " is not a pose";
      return false;
    }
    s.rotation = q / len;
    t.samples.push_back(s);
  }
  out = std::move(t);
  return true;
}

// --- recording --------------------------------------------------------------------------------

void GhostRecorder::start(std::string course, int vehicle, float max_seconds) {
  track_ = GhostTrack{};
  track_.course = std::move(course);
  track_.vehicle = vehicle;
  // Sample 0 and rounding take the two extra places: 45 s at 5 Hz gives room for 227. record()
  // treats the vector's capacity as its limit, so this reserve also sets how long a run can get.
  const auto room = static_cast<std::size_t>(std::max(0.0f, max_seconds) * track_.rate_hz) + 2;
  track_.samples.reserve(std::min(room, GhostTrack::kMaxSamples));
  track_.checkpoint_times.reserve(GhostTrack::kMaxCheckpoints);
  running_ = true;
  overflowed_ = false;
}

void GhostRecorder::record(float t, const engine::Vec3& position, const engine::Quat& rotation) {
  // A step that jumps over several sample times fills them all with its pose, so that sample i
  // still stands for i / rate_hz seconds. With one sample held at 5 Hz, a step at t = 0.4 adds
  // samples 1 and 2. The 1e-4 accepts a product that rounding left just under a whole number.
  if (!running_) return;
  // One sample per 1/rate s: the first step at or after each sample time gives it.
  while (static_cast<float>(track_.samples.size()) <= t * track_.rate_hz + 1e-4f) {
    if (track_.samples.size() == track_.samples.capacity()) {
      overflowed_ = true;
      return;
    }
    track_.samples.push_back({position, rotation});
  }
}

void GhostRecorder::checkpoint(float t) {
  // Checkpoints beyond the reserved room are dropped without setting overflowed_.
  if (running_ && track_.checkpoint_times.size() < track_.checkpoint_times.capacity())
    track_.checkpoint_times.push_back(t);
}

const GhostTrack& GhostRecorder::finish(float t) {
  // The returned reference is to the recorder's own track, which the next start() clears.
  track_.finish_time = t;
  running_ = false;
  return track_;
}

// --- files ------------------------------------------------------------------------------------

std::string ghost_path(const std::string& prefs_path, const std::string& course) {
  const std::filesystem::path dir = std::filesystem::path(prefs_path).parent_path() / "ghosts";
  return (dir / (course + ".ghost")).string();
}

namespace {
// A function-local static is built on first use, so the setting works even if called during static
// initialisation.
std::string& folder_setting() {
  static std::string folder;
  return folder;
}
}  // namespace

void set_ghost_folder(std::string folder) { folder_setting() = std::move(folder); }
const std::string& ghost_folder() { return folder_setting(); }

bool load_ghost(const std::string& path, GhostTrack& out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;  // no ghost yet
  // 6000 samples of 20 bytes plus 2 kB of checkpoint times stay far below this 1 MiB limit, which
  // stops a huge file from being read into memory.
  if (!S_ISREG(st.st_mode) || st.st_size > 1 << 20) {
    engine::log_info("Ghost: " + path + " is not a ghost file; racing without a ghost.");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why;
  if (!GhostTrack::parse(ss.str(), out, why)) {
    engine::log_info("Ghost: " + path + " dropped (" + why + ")");
    return false;
  }
  return true;
}

bool keep_if_best(const std::string& path, const GhostTrack& run) {
  GhostTrack old;
  // A tie keeps the stored run. A stored file that load_ghost() refuses counts as none and is
  // replaced.
  if (load_ghost(path, old) && old.finish_time <= run.finish_time) return false;
  std::error_code ec;
  // The error code is not looked at here: without the folder, opening the temporary file fails and
  // is reported below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // Written beside the target and renamed over it, so a failed write leaves the old ghost in
  // place. The block closes the stream before the rename.
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    const std::string bytes = run.serialize();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::remove(tmp.c_str());
      engine::log_error("Ghost: can't write " + path);
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    engine::log_error("Ghost: can't write " + path);
    return false;
  }
  return true;
}

// --- replay -----------------------------------------------------------------------------------

void GhostPlayer::play() {
  // An empty track never starts playing, and its object is hidden at once.
  playing_ = !track.samples.empty();
  elapsed_ = 0.0f;
  object().set_active(playing_);
  if (playing_) {
    const GhostSample s = track.pose_at(0.0f);
    object().node().set_position_and_rotation(s.position, s.rotation);
  }
}

void GhostPlayer::stop() {
  playing_ = false;
  object().set_active(false);
}

void GhostPlayer::on_frame() {
  if (!playing_) return;
  elapsed_ += engine::Engine::current().time().delta_time;
  // The track ends at its last sample, not at finish_time: 226 samples at 5 Hz last 45.0 s even if
  // the finish came at 45.1 s.
  if (elapsed_ > track.duration()) {
    stop();
    return;
  }
  const GhostSample s = track.pose_at(elapsed_);
  object().node().set_position_and_rotation(s.position, s.rotation);
}
