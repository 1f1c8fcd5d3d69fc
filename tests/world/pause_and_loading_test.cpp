// The pause and the loading pause run on game time: a pause request waits one second of it, a
// resume never cancels a pending request, and a request made while frozen waits for a resume.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/time/time.h"
#include "scenes/scene_list.h"
#include "world/open_level.h"
#include "world/pause_code.h"

namespace {

// Advances `seconds` of real time in small frames.
void run(engine::Engine& e, float seconds) {
  constexpr float dt = 0.05f;
  for (float t = 0; t < seconds - 1e-4f; t += dt) e.frame(dt);
}

float scale() { return engine::Time::time_scale(); }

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
