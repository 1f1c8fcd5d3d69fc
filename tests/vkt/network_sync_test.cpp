// The network sync of a remote car copy: where it is drawn from the buffered states (100 ms behind
// the newest, between the two around that moment), how far it extrapolates when states are late,
// and the jump when the owner's car is suddenly far away.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "services/tandro/network.h"
#include "services/tandro/wire.h"
#include "vkt/network_sync.h"

namespace {

// A state as the owner writes it: position, rotation, velocity, angular velocity, four inputs,
// gear, revs, two lamps.
std::vector<std::uint8_t> state(float x, float vx, float gas = 0) {
  tandro::Writer w;
  for (float f : {x, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, vx, 0.f, 0.f, 0.f, 0.f, 0.f, gas, 0.f, 0.f, 0.f}) w.f32(f);
  w.u32(2);
  w.f32(3000);
  w.u8(1);
  w.u8(0);
  return w.data();
}

TEST(NetworkSync, RemoteCopyInterpolatesExtrapolatesBrieflyAndJumpsWhenFar) {
  engine::Engine e;
  auto& car = e.create_object("RemoteCar");
  auto& view = car.add_component<tandro::NetView>();
  view.mine = false;
  auto& sync = car.add_component<VKT_NetworkSync>();
  e.frame(0.0f);
  auto feed = [&](const std::vector<std::uint8_t>& s) {
    tandro::Stream in(s.data(), s.size());
    sync.on_serialize(in);
    ASSERT_TRUE(in.ok());
  };
  auto x_at = [&](double t) {
    engine::Vec3 p;
    engine::Quat q;
    EXPECT_TRUE(sync.pose_at(t, p, q));
    return p.x;
  };
  const double t0 = e.time().unscaled_time;
  feed(state(0, 10));  // arrives at t0
  for (int i = 0; i < 6; ++i) e.frame(1.0f / 60);  // 0.1 s later
  feed(state(1, 10));  // arrives at t0 + 0.1

  struct Case {
    double at;  // seconds after t0
    float x;
    const char* why;
  };
  const Case cases[] = {
      {0.05, 0.0f, "before the delay has passed: the oldest state"},
      {0.15, 0.5f, "0.05 s behind the first of two states 0.1 s apart: halfway"},
      {0.20, 1.0f, "exactly on the newest"},
      {0.30, 2.0f, "0.1 s past the newest at 10 m/s"},
      {1.00, 3.5f, "late for long: 0.25 s of extrapolation at most"},
  };
  for (const Case& c : cases) EXPECT_NEAR(x_at(t0 + c.at), c.x, 1e-3f) << c.why;
  EXPECT_EQ(sync.remoteGear(), 2);

  // A reset of the owner's car 50 m away: the copy goes there rather than slide through the scene.
  e.frame(1.0f / 60);
  feed(state(50, 0));
  EXPECT_NEAR(x_at(e.time().unscaled_time + 0.5), 50.0f, 1e-3f);
  EXPECT_EQ(sync.buffered(), 1u);

  // A garbled state (a NaN position) moves nothing.
  std::vector<std::uint8_t> bad = state(60, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(bad.data(), &nan, 4);
  tandro::Stream in(bad.data(), bad.size());
  sync.on_serialize(in);
  EXPECT_FALSE(in.ok());
  EXPECT_EQ(sync.buffered(), 1u);
}

}  // namespace
