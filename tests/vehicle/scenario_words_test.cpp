// The car's and the adverts' scenario words as the game registers them: their checks refuse
// malformed lines by line, and they reach the real car.
#include <gtest/gtest.h>

#include "engine/physics/rigid_body.h"
#include "scenes/scenario_words.h"
#include "tests/vehicle/car_fixture.h"

using engine::ScenarioLine;
using engine::ScenarioParser;
using engine::ScenarioRunner;

// Checks the scenario words at two stages: parsing alone, with no engine, and running whole
// scripts against an engine. The first test feeds one bad line per case and compares the entire
// error text, so rewording a message or adding a car value means updating the table. The later
// tests go through run_script, which parses, steps the engine and hands back the exit code and
// message.
TEST(GameScenarioWords, UsageErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"expect car velocity > 3\n",
       "t.scn:1: car value must be speed, gear, rpm, fuel, engine, dent, sparks, crashsounds, repaired, tcs, "
       "handbrake or boost, got "
       "'velocity'"},
      {"expect car speed ~ 3\n", "t.scn:1: comparison must be one of < <= = >= >, got '~'"},
      {"expect car speed > fast\n", "t.scn:1: the car value must be a number, got 'fast'"},
      {"until 2 car speed ~ 3\n", "t.scn:1: comparison must be one of < <= = >= >, got '~'"},
      {"ad maybe\n", "t.scn:1: ad outcome must be finished, skipped, failed or unready"},
      {"ad video\n", "t.scn:1: ad outcome must be finished, skipped, failed or unready"},
      {"repair now\n", "t.scn:1: 'repair' takes 0 argument(s), got 1"},
      {"teleport 1 2\n", "t.scn:1: 'teleport' takes 3 to 4 argument(s), got 2"},
      {"teleport 1 2 north\n", "t.scn:1: a coordinate must be a number, got 'north'"},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioLine> lines;
    std::string error;
    EXPECT_FALSE(ScenarioParser::parse("t.scn", c.source, game_scenario_words(), lines, error)) << c.source;
    EXPECT_EQ(error, c.message) << c.source;
  }
}

namespace {
// Returns the runner's exit code and puts its message in the out parameter. The 10000-frame cap
// ends a script that never finishes.
int run_script(engine::Engine& e, const std::string& src, std::string& message) {
    std::vector<ScenarioLine> lines;
    std::string error;
    // Not ASSERT_TRUE, because gtest's fatal assertions need a function returning void; after a
    // parse failure the run still goes on.
    EXPECT_TRUE(ScenarioParser::parse("t.scn", src, game_scenario_words(), lines, error)) << error;
    ScenarioRunner r(e, "t.scn", std::move(lines), game_scenario_words());
    for (int frames = 0; r.before_frame() && frames < 10000; ++frames) {
      e.frame(e.time().fixed_delta_time);
      r.after_frame(e.time().fixed_delta_time);
    }
    message = r.message();
    return r.exit_code();
}
using CarWords = TrackCar;
}  // namespace

TEST_F(CarWords, TeleportMovesThePlayerCarAndStopsIt) {
  auto* body = car->object().get_component<engine::RigidBody>();
  ASSERT_NE(body, nullptr);
  std::string message;
  // The speed check proves the car was really moving, so the near-zero velocity afterwards comes
  // from the teleport. The fourth number is the heading in degrees.
  ASSERT_EQ(run_script(e, "hold Vertical 1\nwait 3\nexpect car speed > 20\nrelease Vertical\nteleport 5 2 40 90\n",
                       message),
            0)
      << message;
  EXPECT_NEAR(car->object().node().position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(car->object().node().position().z, 40.0f, 1e-4f);
  EXPECT_NEAR(car->object().node().euler_angles().y, 90.0f, 1e-2f);
  EXPECT_LT(glm::length(body->velocity()), 1e-4f);
}

TEST_F(CarWords, RepairAsksTheGameAndAFailedRequestSaysWhy) {
  std::string message;
  EXPECT_EQ(run_script(e, "frames 1\nrepair\nuntil 2 car repaired = 1\n", message), 0) << message;
  // Nothing is built in this engine, so there is no player car to find.
  engine::Engine empty;
  EXPECT_EQ(run_script(empty, "frames 1\nrepair\nframes 1\n", message), 1);
  EXPECT_NE(message.find("t.scn:2: repair\n  expected: a player car to repair\n  seen:     "), std::string::npos)
      << message;
  // A missing car must fail the check, not read as speed 0, which would satisfy "< 1".
  EXPECT_EQ(run_script(empty, "expect car speed < 1\n", message), 1);
  EXPECT_NE(message.find("no car tagged Player with a controller"), std::string::npos) << message;
}
