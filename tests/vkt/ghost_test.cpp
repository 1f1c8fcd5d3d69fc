// Ghosts: a run recorded, kept, read back and replayed to the same poses; a better run replaces
// the kept one and a worse one does not; a damaged or older file is dropped, never misread.

#include "vkt/ghost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace fs = std::filesystem;

namespace {

// A car on a circle of 60 m radius at 25 m/s, heading along it, with a bump in y: a line that is
// curved in every axis, so interpolation faults show.
GhostSample truth(float t) {
  const float a = 25.0f * t / 60.0f;
  GhostSample s;
  s.position = {60.0f * std::cos(a), 0.5f + 0.3f * std::sin(3.0f * t), 60.0f * std::sin(a)};
  s.rotation = glm::angleAxis(-a, engine::Vec3{0, 1, 0});
  return s;
}

GhostTrack record_lap(float seconds, float step = 0.02f) {
  GhostRecorder rec;
  rec.start("race3", 4, 60.0f);
  int next_cp = 1;
  const int steps = static_cast<int>(std::lround(seconds / step));
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) * step;
    const GhostSample s = truth(t);
    rec.record(t, s.position, s.rotation);
    if (t >= 4.0f * static_cast<float>(next_cp)) {
      rec.checkpoint(t);
      ++next_cp;
    }
  }
  return rec.finish(seconds);
}

struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("dt-ghost-" + std::to_string(getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
};

TEST(Ghost, ARunRecordedStoredAndReadBackReplaysToTheSamePoses) {
  const GhostTrack run = record_lap(20.0f);
  // 20 s at 5 samples a second, both ends included: 101 samples of 20 bytes, about 2 kB.
  ASSERT_EQ(run.samples.size(), 101u);
  EXPECT_EQ(run.checkpoint_times.size(), 5u);
  const std::string bytes = run.serialize();
  EXPECT_LT(bytes.size(), 2200u);

  GhostTrack back;
  std::string why;
  ASSERT_TRUE(GhostTrack::parse(bytes, back, why)) << why;
  EXPECT_EQ(back.course, "race3");
  EXPECT_EQ(back.vehicle, 4);
  EXPECT_FLOAT_EQ(back.finish_time, 20.0f);
  ASSERT_EQ(back.checkpoint_times.size(), run.checkpoint_times.size());
  for (float t = 0.0f; t <= 20.0f; t += 0.0167f) {
    const GhostSample want = truth(t), got = back.pose_at(t);
    // Between samples 0.2 s apart the curve stays within a few centimetres of the true line
    // (the chord alone would be 60 * (1 - cos(2.5/60 / 2)) = 1.3 cm off the circle, the bump
    // more), and the heading within a fraction of a degree (quantised to 1/32767).
    EXPECT_LT(glm::length(got.position - want.position), 0.05f) << "t " << t;
    EXPECT_GT(std::abs(glm::dot(got.rotation, want.rotation)), std::cos(glm::radians(0.5f) / 2)) << "t " << t;
  }
  // The new run's gap at the second checkpoint, passed at 8.5 s against the ghost's 8.0 s.
  EXPECT_NEAR(back.gap_at(1, 8.5f), 0.5f, 0.03f);
  EXPECT_TRUE(std::isnan(back.gap_at(9, 1.0f)));
}

TEST(Ghost, RecordingAllocatesNothingAfterTheStartAndCutsAnOverlongRun) {
  GhostRecorder rec;
  rec.start("race1", 1, 10.0f);
  const auto* data = rec.track().samples.data();
  for (float t = 0.0f; t < 10.0f; t += 0.02f) rec.record(t, truth(t).position, truth(t).rotation);
  EXPECT_EQ(rec.track().samples.data(), data);  // the storage never moved
  EXPECT_FALSE(rec.overflowed());
  for (float t = 10.0f; t < 12.0f; t += 0.02f) rec.record(t, truth(t).position, truth(t).rotation);
  EXPECT_TRUE(rec.overflowed());
  EXPECT_EQ(rec.track().samples.data(), data);
}

TEST(Ghost, OnlyABetterRunReplacesTheKeptOne) {
  Scratch s;
  const std::string path = ghost_path((s.dir / "prefs.db").string(), "race3");
  EXPECT_EQ(fs::path(path).parent_path().filename(), "ghosts");
  EXPECT_TRUE(keep_if_best(path, record_lap(20.0f)));
  EXPECT_FALSE(keep_if_best(path, record_lap(21.0f)));
  EXPECT_TRUE(keep_if_best(path, record_lap(19.5f)));
  GhostTrack kept;
  ASSERT_TRUE(load_ghost(path, kept));
  EXPECT_FLOAT_EQ(kept.finish_time, 19.5f);
}

TEST(Ghost, ADamagedOrOlderFileIsDroppedWithALogLine) {
  engine::set_log_quiet(true);
  const std::string good = record_lap(8.0f).serialize();
  struct Case {
    const char* what;
    std::function<std::string(std::string)> damage;
  };
  const Case cases[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"another file", [](std::string) { return std::string("PNG....rest of a picture"); }},
      {"cut short", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"one byte more", [](std::string b) { return b + "x"; }},
      {"a flipped bit", [](std::string b) { b[b.size() / 2] ^= 0x10; return b; }},
      {"an older version", [](std::string b) { b[8] = 0; return b; }},
      {"a newer version", [](std::string b) { b[8] = 2; return b; }},
  };
  Scratch s;
  for (const auto& c : cases) {
    const std::string path = (s.dir / "bad.ghost").string();
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.damage(good);
    }
    engine::clear_log();
    GhostTrack out;
    out.course = "untouched";
    EXPECT_FALSE(load_ghost(path, out)) << c.what;
    EXPECT_EQ(out.course, "untouched") << c.what;
    bool logged = false;
    for (const auto& l : engine::log_lines()) logged |= l.text.find("Ghost: ") == 0;
    EXPECT_TRUE(logged) << c.what;
  }
  // No file is no ghost, and says nothing.
  engine::clear_log();
  GhostTrack none;
  EXPECT_FALSE(load_ghost((s.dir / "absent.ghost").string(), none));
  EXPECT_TRUE(engine::log_lines().empty());
}

TEST(Ghost, ThePlayerFollowsTheTrackInGameTimeAndHidesAtTheEnd) {
  engine::Engine e;
  auto& car = e.create_object("GhostCar");
  auto& player = car.add_component<GhostPlayer>();
  player.track = record_lap(2.0f);
  player.play();
  const float dt = e.time().fixed_delta_time;
  for (int i = 0; i < 50; ++i) e.frame(dt);  // 1 s
  EXPECT_LT(glm::length(car.node().position() - truth(player.elapsed()).position), 0.05f);
  e.time().time_scale = 0.0f;  // paused: the ghost waits
  const engine::Vec3 held = car.node().position();
  for (int i = 0; i < 20; ++i) e.frame(dt);
  EXPECT_EQ(car.node().position(), held);
  e.time().time_scale = 1.0f;
  for (int i = 0; i < 80; ++i) e.frame(dt);
  EXPECT_FALSE(player.playing());
  EXPECT_FALSE(car.active_self());
}

}  // namespace
