// FrameTiming: the physics part of a frame runs from its first physics step to its frame
// callbacks, is 0 for a frame without a step, and reads no clock while nobody watches.
#include "engine/time/frame_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// A clock the test moves: each step takes 2 s of it, the late frame 100 s (which must count
// for neither this frame nor the next).
double g_now = 0;
int g_reads = 0;
double fake_clock() {
  ++g_reads;
  return g_now;
}

struct Work : Behaviour {
  std::vector<double> seen;  // physics_seconds() in each on_frame
  void on_physics_step() override { g_now += 2; }
  void on_frame() override { seen.push_back(Engine::current().frame_timing().physics_seconds()); }
  void on_late_frame() override { g_now += 100; }
};

TEST(FrameTiming, ThePhysicsPartRunsFromTheFirstStepToTheFrameCallbacks) {
  g_now = 0;
  g_reads = 0;
  Engine e;
  e.frame_timing() = FrameTiming(&fake_clock);
  e.time().fixed_delta_time = 0.02f;
  auto& w = e.create_object("Work").add_component<Work>();

  e.frame(0.05f);  // nobody watches: nothing read
  EXPECT_EQ(g_reads, 0);
  EXPECT_EQ(w.seen.back(), 0.0);

  e.frame_timing().watch();
  e.frame_timing().watch();  // two users
  // 0.05 s with 0.01 s left over: 3 steps of 0.02 s, then 2, then (paused) none.
  e.frame(0.05f);
  EXPECT_EQ(w.seen.back(), 6.0);
  e.frame(0.05f);
  EXPECT_EQ(w.seen.back(), 4.0);
  e.time().time_scale = 0.0f;
  e.frame(0.05f);
  EXPECT_EQ(w.seen.back(), 0.0);
  e.time().time_scale = 1.0f;

  e.frame_timing().unwatch();
  e.frame(0.04f);  // one user left
  EXPECT_EQ(w.seen.back(), 4.0);
  e.frame_timing().unwatch();
  e.frame_timing().unwatch();  // one too many: still nobody, not fewer than nobody
  const int reads = g_reads;
  e.frame(0.04f);
  EXPECT_EQ(g_reads, reads);
  EXPECT_FALSE(e.frame_timing().watched());
  e.frame_timing().watch();
  EXPECT_TRUE(e.frame_timing().watched());
}

}  // namespace
