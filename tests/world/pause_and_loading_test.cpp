// The pause and the loading pause run on game time: a pause request waits one second of it, a
// resume never cancels a pending request, and a request made while frozen waits for a resume.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/time/time.h"
#include "scenes/scene_list.h"
#include "vkt/car_state.h"
#include "world/open_level.h"
#include "world/pause_code.h"

namespace {

// Advances `seconds` of real time in small frames.
void run(engine::Engine& e, float seconds) {
  constexpr float dt = 0.05f;
  for (float t = 0; t < seconds - 1e-4f; t += dt) e.frame(dt);
}

float scale() { return engine::Time::time_scale(); }

// Only what a pause touches of a car: whether the driver has it.
class StubCar : public VKT_CarState {
 public:
  void SetEngine(bool) override {}
  float _gasInput() override { return 0; }
  float _brakeInput() override { return 0; }
  float _boostInput() override { return 1; }
  float _steerInput() const override { return 0; }
};

TEST(Pause, FreezesOneSecondAfterTheRequestWhateverResumeDoes) {
  engine::Engine e;
  PauseCode& p = e.create_object("SceneFlow").add_component<PauseCode>();
  engine::Time::set_time_scale(0.0f);
  e.frame(0.05f);
  EXPECT_EQ(scale(), 1.0f) << "a new scene's pause component starts the game running";

  // Resume half a second after the request: the game runs for the other half, then freezes.
  p.Paused();
  run(e, 0.5f);
  EXPECT_EQ(scale(), 1.0f);
  p.Resume();
  run(e, 0.4f);
  EXPECT_EQ(scale(), 1.0f);
  run(e, 0.2f);
  EXPECT_EQ(scale(), 0.0f);

  // A request while frozen waits on frozen time: nothing happens until a resume, after which the
  // game runs for one second and freezes again.
  p.Paused();
  run(e, 3.0f);
  EXPECT_EQ(scale(), 0.0f);
  p.Resume();
  EXPECT_EQ(scale(), 1.0f);
  run(e, 0.9f);
  EXPECT_EQ(scale(), 1.0f);
  run(e, 0.2f);
  EXPECT_EQ(scale(), 0.0f);
  p.Resume();
}

// A freezing pause (the open world) stops time and leaves the car alone; a shared world's pause
// keeps time running and holds only the player's car, and hands back only a car it took: one
// that was already held (its first second in the world) is still held after Resume. The panel
// follows the state either way.
TEST(Pause, ASharedWorldsPauseHoldsThePlayersCarInsteadOfStoppingTime) {
  struct Case {
    bool freezes;
    bool car_free_before;  // the driver had the car when Paused came
    float scale_paused;    // after 1.5 s under the panel
    bool car_free_paused;
    bool car_free_resumed;
  };
  const Case cases[] = {
      {true, true, 0.0f, true, true},
      {false, true, 1.0f, false, true},
      {false, false, 1.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "freezes " << c.freezes << ", car free " << c.car_free_before);
    engine::Engine e;
    auto& car_obj = e.create_object("Car");
    car_obj.set_tag("Player");
    auto& car = car_obj.add_component<StubCar>();
    car.canControl = c.car_free_before;
    auto& remote = e.create_object("Remote").add_component<StubCar>();
    remote.object().set_tag("RemotePlayer");
    auto& panel = e.create_object("PausePanel");
    panel.set_active(false);
    PauseCode& p = e.create_object("SceneFlow").add_component<PauseCode>();
    p.pausePanel = panel;
    p.freezes = c.freezes;
    e.frame(0.05f);

    p.Paused();
    EXPECT_TRUE(panel.active_self());
    run(e, 1.5f);
    EXPECT_EQ(scale(), c.scale_paused);
    EXPECT_EQ(car.canControl, c.car_free_paused);
    EXPECT_TRUE(remote.canControl) << "another player's car is never held";
    p.Resume();
    e.frame(0.05f);
    EXPECT_EQ(scale(), 1.0f);
    EXPECT_FALSE(panel.active_self());
    EXPECT_EQ(car.canControl, c.car_free_resumed);
  }
}

// A car that comes while a shared world's panel is up (the room joined meanwhile) is held from
// its first frame as the driver's, and handed back on Resume.
TEST(Pause, ASharedWorldsPauseHoldsACarThatArrivesUnderThePanel) {
  engine::Engine e;
  auto& panel = e.create_object("PausePanel");
  panel.set_active(false);
  PauseCode& p = e.create_object("SceneFlow").add_component<PauseCode>();
  p.pausePanel = panel;
  p.freezes = false;
  e.frame(0.05f);
  p.Paused();
  run(e, 0.5f);
  auto& car_obj = e.create_object("Car");
  car_obj.set_tag("Player");
  auto& car = car_obj.add_component<StubCar>();
  e.frame(0.05f);
  EXPECT_FALSE(car.canControl);
  EXPECT_EQ(p.held_car(), &car);
  p.Resume();
  EXPECT_TRUE(car.canControl);
  EXPECT_EQ(p.held_car(), nullptr);
}

TEST(SceneFlow, TheWorldLoadsTwoSecondsOfGameTimeAfterTheControl) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));
  e.frame(0.05f);
  OpenLevel* level = e.find_component<OpenLevel>();
  PauseCode* pause = e.find_component<PauseCode>();
  ASSERT_NE(level, nullptr);
  ASSERT_NE(pause, nullptr);

  level->LoadOpenWorld();
  level->LoadOpenWorld();  // a second routine: the first to finish loads, once
  run(e, 1.0f);
  // Frozen in the middle of the wait: the loading waits too.
  engine::Time::set_time_scale(0.0f);
  run(e, 3.0f);
  EXPECT_EQ(e.scene_index(), 0);
  pause->Resume();
  run(e, 0.9f);
  EXPECT_EQ(e.scene_index(), 0);
  run(e, 0.2f);
  EXPECT_EQ(e.scene_index(), 1);
  run(e, 0.1f);
  EXPECT_EQ(e.scene_index(), 1);
  EXPECT_EQ(e.find_all_with_tag("Player").size(), 1u);

  // Back to the menu: the world's OpenLevel found the car at creation and destroys it first.
  OpenLevel* back = e.find_component<OpenLevel>();
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->Car.get(), nullptr);
  back->BackMainMenu();
  e.frame(0.05f);
  EXPECT_EQ(e.scene_index(), 0);
  EXPECT_EQ(scale(), 1.0f);
}

}  // namespace
