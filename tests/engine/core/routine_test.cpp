// Routines: first step at once, scaled waits, pausing, stopping, and the other resume points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {
// Every routine here writes to steps as it goes, so a test can tell from the list which resume
// points were reached and in what order.
struct Timer : Behaviour {
  std::vector<std::string> steps;
  // tag is taken by value because the coroutine outlives the call: its own copy is still there
  // when a later frame resumes it.
  Routine Count(std::string tag, double wait) {
    steps.push_back(tag + "0");
    co_await wait_seconds(wait);
    steps.push_back(tag + "1");
    co_await wait_seconds(wait);
    steps.push_back(tag + "2");
  }
  Routine PerStep(int n) {
    // The wait comes before the record, so n entries need n physics steps and none is written at
    // the start.
    for (int i = 0; i < n; ++i) {
      co_await wait_physics_step();
      steps.push_back("step");
    }
  }
  Routine EndOfFrame() {
    co_await wait_end_of_frame();
    steps.push_back("eof");
  }
  Routine Gear(int g) {
    steps.push_back("gear" + std::to_string(g));
    co_return;
  }
  Routine SelfStop() {
    steps.push_back("before");
    // Called from inside the running routine: the body goes on to the next co_await and is not
    // resumed from there.
    stop_all_routines();
    co_await wait_next_frame();
    steps.push_back("after");  // never reached
  }
  void on_create() override { register_routine("ChangeGear", [this](int g) { return Gear(g); }); }
};

class Routines : public ::testing::Test {
 protected:
  // Declared before t, whose initializer uses it: members are built in this order.
  Engine e;
  Timer& t = e.create_object("T").add_component<Timer>();
  // Frames of 0.1 s: easy arithmetic for the waits below.
  void run(int frames) {
    for (int i = 0; i < frames; ++i) e.frame(0.1f);
  }
};
}  // namespace

TEST_F(Routines, FirstStepRunsAtOnceAndWaitsUseScaledTime) {
  t.start_routine(t.Count("a", 0.25));
  EXPECT_EQ(t.steps, (std::vector<std::string>{"a0"}));
  run(2);  // 0.2 s < 0.25 s
  EXPECT_EQ(t.steps.size(), 1u);
  run(1);  // 0.3 s
  EXPECT_EQ(t.steps.back(), "a1");
  e.time().time_scale = 0.0f;  // paused: time stands still however many frames pass
  run(50);
  EXPECT_EQ(t.steps.back(), "a1");
  e.time().time_scale = 2.0f;  // 0.2 s of game time per frame: 0.25 s after a1 is reached in 2 frames
  run(1);
  EXPECT_EQ(t.steps.back(), "a1");
  run(1);
  EXPECT_EQ(t.steps.back(), "a2");
}

TEST_F(Routines, StartingTwiceRunsTwoAndAHandleStopsOne) {
  RoutineHandle first = t.start_routine(t.Count("a", 0.15));
  RoutineHandle second = t.start_routine(t.Count("b", 0.15));
  EXPECT_NE(first, second);
  t.stop_routine(first);
  EXPECT_FALSE(t.routine_running(first));
  EXPECT_TRUE(t.routine_running(second));
  run(5);
  // A 0.15 s wait ends on the second 0.1 s frame, so two waits take at most four of the five
  // frames. a0 is there because the first step ran before the stop.
  EXPECT_EQ(t.steps, (std::vector<std::string>{"a0", "b0", "b1", "b2"}));
  EXPECT_FALSE(t.routine_running(second));
}

TEST_F(Routines, DeactivationAndDestructionEndRoutines) {
  t.start_routine(t.Count("a", 0.15));
  t.object().set_active(false);
  // Switching the object back on does not revive the routine: five frames later a0 is still the
  // only entry.
  t.object().set_active(true);
  run(5);
  EXPECT_EQ(t.steps, (std::vector<std::string>{"a0"}));
  EXPECT_EQ(e.scheduler().count(), 0u);

  t.start_routine(t.Count("b", 0.15));
  e.destroy(t.object());
  run(5);  // must not resume into a destroyed component
  EXPECT_EQ(e.scheduler().count(), 0u);
}

TEST_F(Routines, InactiveObjectStartsNothing) {
  t.object().set_active(false);
  // The call to Count only makes the Routine; a0 would be written when it is started, and the
  // refused start leaves steps empty.
  EXPECT_FALSE(t.start_routine(t.Count("a", 0.1)));
  EXPECT_TRUE(t.steps.empty());
}

TEST_F(Routines, PhysicsStepAndEndOfFrameWaits) {
  // 0.1 s frames at the default 0.02 s step: five steps per frame.
  t.start_routine(t.PerStep(7));
  run(1);
  EXPECT_EQ(std::count(t.steps.begin(), t.steps.end(), "step"), 5);
  // The second frame has five steps too, but the loop ends after the two that are left of seven.
  run(1);
  EXPECT_EQ(std::count(t.steps.begin(), t.steps.end(), "step"), 7);
  t.steps.clear();
  t.start_routine(t.EndOfFrame());
  EXPECT_TRUE(t.steps.empty());
  run(1);
  EXPECT_EQ(t.steps, (std::vector<std::string>{"eof"}));
}

TEST_F(Routines, NamedRoutineTakesAnIntAndUnknownNamesAreRefused) {
  t.start_routine("ChangeGear", -1);
  EXPECT_EQ(t.steps, (std::vector<std::string>{"gear-1"}));
  EXPECT_FALSE(t.start_routine("NoSuchRoutine", 0));
}

TEST_F(Routines, ARoutineMayStopItself) {
  t.start_routine(t.SelfStop());
  run(3);
  EXPECT_EQ(t.steps, (std::vector<std::string>{"before"}));
  EXPECT_EQ(e.scheduler().count(), 0u);
}
