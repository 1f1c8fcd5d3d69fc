#pragma once
// Ghosts: the best run of a course, recorded as poses at a fixed rate, kept in a small file and
// replayed as a car that drives the same line again beside the player.
//
// A run is sampled at kRateHz (position and rotation of the car's root), with the time each
// checkpoint was passed, so that a new run can be compared with it at every checkpoint. Between
// samples the replay interpolates positions along a Catmull-Rom curve and rotations by slerp, so
// 5 samples a second draw a smooth line at race speeds: a 45 s race is 226 samples of 20 bytes,
// about 4.5 kB.
//
// File layout (little-endian), version 1:
//   "DTGHOST\0"  u32 version  u32 course length, course bytes (UTF-8, at most 64)
//   u32 vehicle number  f32 rate (Hz)  f32 finish time (s)
//   u32 checkpoint count (at most 512), f32 times (s, rising)
//   u32 sample count (at most kMaxSamples), per sample: f32 x, y, z, i16 qx, qy, qz, qw (x 1/32767)
//   u32 CRC-32 of every byte before it
// A file of another version, a bad checksum, a cut or padded file or a value out of range is
// refused whole (the game logs it and drops the ghost); nothing of it is ever read as a pose.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {
class SceneObject;
}

struct GhostSample {
  engine::Vec3 position{0, 0, 0};
  engine::Quat rotation{1, 0, 0, 0};
};

struct GhostTrack {
  static constexpr std::uint32_t kVersion = 1;
  static constexpr float kRateHz = 5.0f;
  static constexpr std::size_t kMaxSamples = 5 * 60 * 20;  // 20 minutes
  static constexpr std::size_t kMaxCheckpoints = 512;
  static constexpr std::size_t kMaxCourseBytes = 64;

  std::string course;   // which course ("race3", "circuit1")
  int vehicle = 0;      // the car that drove it, 1..15
  float rate_hz = kRateHz;
  float finish_time = 0.0f;               // seconds from the start
  std::vector<float> checkpoint_times;    // seconds from the start, one per checkpoint passed
  std::vector<GhostSample> samples;       // sample i at i / rate_hz seconds

  float duration() const { return samples.empty() ? 0.0f : static_cast<float>(samples.size() - 1) / rate_hz; }
  // The pose at t seconds from the start (clamped to the run).
  GhostSample pose_at(float t) const;
  // Gap of a run at checkpoint k passed at `t`: positive when the new run is behind. NaN when the
  // ghost has no time for that checkpoint.
  float gap_at(std::size_t checkpoint, float t) const;

  std::string serialize() const;
  // False with the reason in error; `out` is only written when the whole file is good.
  static bool parse(const std::string& bytes, GhostTrack& out, std::string& error);
};

// Records a run. start() reserves room for the whole run, so that recording allocates nothing
// per step; a run longer than the room is cut there (and not kept as a best run).
class GhostRecorder {
 public:
  void start(std::string course, int vehicle, float max_seconds);
  // Every physics step while the run goes on: t seconds since the start, the car's pose.
  void record(float t, const engine::Vec3& position, const engine::Quat& rotation);
  void checkpoint(float t);
  // Ends the run at its finish; the track is complete and ready to be kept.
  const GhostTrack& finish(float t);
  void cancel() { running_ = false; }
  bool running() const { return running_; }
  bool overflowed() const { return overflowed_; }
  const GhostTrack& track() const { return track_; }

 private:
  GhostTrack track_;
  bool running_ = false, overflowed_ = false;
};

// Where a course's ghost lives: ghosts/<course>.ghost beside the preference store's file.
std::string ghost_path(const std::string& prefs_path, const std::string& course);
// The folder the game keeps its ghosts in (the app sets it beside the save at start-up). Empty,
// as in tests that set none: no ghost is read or kept.
void set_ghost_folder(std::string folder);
const std::string& ghost_folder();
// Reads a course's ghost. False when there is none or it is refused (then logged, with the
// file, and the file is left for whoever wants to look at it).
bool load_ghost(const std::string& path, GhostTrack& out);
// Keeps the run when it is better than the one stored (or there is none). True when written.
bool keep_if_best(const std::string& path, const GhostTrack& run);

// Moves its object along a ghost track: the time starts when play() is called (scaled game time,
// so pausing freezes the ghost) and the object is hidden once the run is over.
class GhostPlayer : public engine::Behaviour {
 public:
  GhostTrack track;
  void play();
  void stop();
  bool playing() const { return playing_; }
  float elapsed() const { return elapsed_; }
  void on_frame() override;

 private:
  bool playing_ = false;
  float elapsed_ = 0.0f;
};
