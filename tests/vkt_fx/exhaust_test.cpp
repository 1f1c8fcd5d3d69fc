// The default car's exhaust on the test track: smoke with the throttle, flames with the limiter.
#include "tests/vkt_fx/fx_fixture.h"

namespace {

using Exhaust = FxTrack;

// Revs the engine in neutral at full throttle for `seconds`: the limiter cuts the gas at
// maxEngineRPM and lets it back below 95 % of it, over and over. Calls f after every frame.
template <class F>
void rev_in_neutral(FxTrack& t, float seconds, F f) {
  const VKTSettings& s = VKTSettings::Instance();
  t.e.input().set_key(s.NGear, true);
  t.e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < t.frames(seconds); ++i) {
    t.step();
    f();
  }
  t.e.input().release_axis("Vertical");
  t.e.input().set_key(s.NGear, false);
}

TEST_F(Exhaust, FlamesOnlyWhileTheLimiterCutsTheGas) {
  engine::ParticleSystem& flame = *exhaust().flame;
  int cut = 0, uncut = 0, bursts = 0;
  bool was = false;
  rev_in_neutral(*this, 4.0f, [&] {
    // The flames follow the cut frame by frame.
    ASSERT_EQ(exhaust().flaming(), car->cutGas) << "rpm " << car->engineRPM;
    ASSERT_EQ(flame.emission_enabled, car->cutGas);
    (car->cutGas ? cut : uncut)++;
    if (car->cutGas && !was) {
      ++bursts;
      EXPECT_GT(flame.alive_count(), 0u) << "no flame the moment the cut starts";
    }
    was = car->cutGas;
  });
  EXPECT_GT(cut, 0) << "the limiter never cut in";
  EXPECT_GT(uncut, 0);
  EXPECT_GE(bursts, 2) << "the limiter should cut in again and again";

  // Back to idle: no cut, and the last flames die out.
  run(1.0f);
  EXPECT_FALSE(car->cutGas);
  EXPECT_FALSE(exhaust().flaming());
  EXPECT_EQ(flame.alive_count(), 0u);

  // Rested again once the last flames died out.
  EXPECT_TRUE(flame.resting());

  // A car without exhaust flames: the limiter still cuts, nothing burns.
  car->useExhaustFlame = false;
  cut = 0;
  rev_in_neutral(*this, 4.0f, [&] {
    cut += car->cutGas;
    ASSERT_FALSE(exhaust().flaming());
    ASSERT_EQ(flame.alive_count(), 0u);
  });
  EXPECT_GT(cut, 0);
}

TEST_F(Exhaust, SmokeFollowsTheThrottleAndStopsWithTheEngine) {
  engine::ParticleSystem& smoke = *exhaust().smoke;
  ASSERT_TRUE(car->engineRunning);
  step();
  const float idle = smoke.rate;
  EXPECT_GT(idle, 0.0f);
  EXPECT_TRUE(smoke.emission_enabled);
  // One frame at each throttle from rest, well below the limiter: more throttle, more smoke,
  // blown out faster.
  float last_rate = idle, last_speed = smoke.speed;
  for (float gas : {0.3f, 0.6f, 1.0f}) {
    e.input().hold_axis("Vertical", gas);
    step();
    ASSERT_FALSE(car->cutGas);
    EXPECT_GT(smoke.rate, last_rate) << "throttle " << gas;
    EXPECT_GT(smoke.speed, last_speed) << "throttle " << gas;
    last_rate = smoke.rate;
    last_speed = smoke.speed;
  }
  run(0.5f);
  EXPECT_GT(smoke.alive_count(), 0u);

  // Engine off: no smoke at any throttle, and what was out blows away.
  car->SetEngine(false);
  run(2.0f);
  EXPECT_FALSE(car->engineRunning);
  EXPECT_FALSE(smoke.emission_enabled);
  EXPECT_EQ(smoke.alive_count(), 0u);
  EXPECT_FALSE(exhaust().flaming());
}

// A system with nothing to emit and nothing alive rests (no frame calls), and comes back the
// moment it has something again: the smoke when the engine starts, the flame at a cut (its burst
// on that very frame is checked above, from rest).
TEST_F(Exhaust, IdleSystemsRestAndComeBackWhenThereIsSomethingToEmit) {
  engine::ParticleSystem& smoke = *exhaust().smoke;
  engine::ParticleSystem& flame = *exhaust().flame;
  ASSERT_TRUE(car->engineRunning);
  run(0.5f);
  EXPECT_FALSE(smoke.resting());
  EXPECT_TRUE(flame.resting()) << "a dark flame with nothing alive";

  car->SetEngine(false);
  run(2.0f);  // longer than the smoke's 1.1 s lifetime
  EXPECT_EQ(smoke.alive_count(), 0u);
  EXPECT_TRUE(smoke.resting());

  car->SetEngine(true);
  const int limit = frames(3.0f);
  int f = 0;
  while (f < limit && smoke.alive_count() == 0) {
    step();
    ++f;
    // Emission on after a frame means a frame call in the next: a resting system would miss it.
    ASSERT_FALSE(smoke.emission_enabled && smoke.resting()) << "frame " << f;
  }
  EXPECT_TRUE(car->engineRunning);
  EXPECT_GT(smoke.alive_count(), 0u) << "no smoke " << limit << " frames after the engine started";
  EXPECT_FALSE(smoke.resting());
  EXPECT_TRUE(smoke.emission_enabled);
}

}  // namespace
