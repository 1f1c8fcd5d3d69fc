// The scenario runner: usage errors name the line before anything runs; failed expectations end
// the run with what was expected and what was seen; waits count frames.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/input/input.h"
#include "engine/platform/scenario.h"
#include "engine/ui/widgets.h"

using namespace engine;

TEST(ScenarioParse, UsageErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* message;
  } cases[] = {
      {"frames 1\nfly 3\n", "t.scn:2: unknown verb 'fly'"},
      {"wait\n", "t.scn:1: 'wait' takes 1 argument(s), got 0"},
      {"wait soon\n", "t.scn:1: the time must be a number, got 'soon'"},
      {"wait -1\n", "t.scn:1: the time must not be negative"},
      {"# comment\n\npress Hyperspace\n", "t.scn:3: unknown key 'Hyperspace'"},
      {"expect text Cashtext \"12,000 $\n", "t.scn:1: unterminated quote"},
      {"expect car velocity > 3\n",
       "t.scn:1: car value must be speed, gear, rpm, fuel, engine, dent, sparks, crashsounds or repaired, got "
       "'velocity'"},
      {"expect car speed ~ 3\n", "t.scn:1: comparison must be one of < <= = >= >, got '~'"},
      {"pref int Cash 12.5\n", "t.scn:1: an int preference value must be a whole number, got '12.5'"},
      {"pref int Cash 99999999999\n", "t.scn:1: an int preference value must fit in 32 bits"},
      {"pref bool Cash 1\n", "t.scn:1: preference type must be int, float or string, got 'bool'"},
      {"ad maybe\n", "t.scn:1: ad outcome must be finished, skipped, failed or unready"},
      {"repair now\n", "t.scn:1: 'repair' takes 0 argument(s), got 1"},
      {"until 2\n", "t.scn:1: 'until' needs a time and what to expect"},
      {"until soon car speed > 3\n", "t.scn:1: the time must be a number, got 'soon'"},
      {"until -1 car speed > 3\n", "t.scn:1: the time must not be negative"},
      {"until 2 car speed ~ 3\n", "t.scn:1: comparison must be one of < <= = >= >, got '~'"},
      {"expect weather sunny\n", "t.scn:1: unknown expectation 'weather'"},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioLine> lines;
    std::string error;
    EXPECT_FALSE(ScenarioRunner::parse("t.scn", c.source, lines, error)) << c.source;
    EXPECT_EQ(error, c.message) << c.source;
  }
}

TEST(ScenarioParse, QuotesCommentsAndBlankLines) {
  std::vector<ScenarioLine> lines;
  std::string error;
  ASSERT_TRUE(ScenarioRunner::parse("t.scn", "  # intro\n\nexpect text Plate \"A \\\"B\\\" C\"  # trailing\n", lines, error))
      << error;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].number, 3);
  EXPECT_EQ(lines[0].words, (std::vector<std::string>{"expect", "text", "Plate", "A \"B\" C"}));
}

namespace {
// Runs a scenario to its end at 60 frames per second; returns the frames run.
int run(Engine& e, ScenarioRunner& r) {
  int frames = 0;
  while (r.before_frame() && frames < 100000) {
    e.frame(1.0f / 60);
    r.after_frame(1.0f / 60);
    ++frames;
  }
  return frames;
}

ScenarioRunner make(Engine& e, const std::string& src, ScenarioHooks hooks = {}) {
  std::vector<ScenarioLine> lines;
  std::string error;
  EXPECT_TRUE(ScenarioRunner::parse("t.scn", src, lines, error)) << error;
  return ScenarioRunner(e, "t.scn", std::move(lines), std::move(hooks));
}
}  // namespace

TEST(ScenarioRun, WaitsCountFramesAndExpectationsPass) {
  Engine e;
  auto& label = e.create_object("Cashtext");
  label.add_component<TextLabel>().text = "12,000 $";
  auto& b = e.create_object("Next2");
  int clicks = 0;
  b.add_component<Button>().add_listener([&] { ++clicks; });
  auto r = make(e,
                "wait 2.5\nframes 3\nclick Next2\nexpect text Cashtext \"12,000 $\"\n"
                "pref int Cash -5\nexpect pref int Cash -5\nexpect active Cashtext\n");
  EXPECT_EQ(run(e, r), 150 + 3);  // 2.5 s at 60 frames per second, then 3 more
  EXPECT_EQ(r.status(), ScenarioRunner::Status::Passed) << r.message();
  EXPECT_EQ(r.exit_code(), 0);
  EXPECT_EQ(clicks, 1);
}

TEST(ScenarioRun, FailuresSayWhatWasExpectedAndSeen) {
  struct Case {
    const char* src;
    const char* seen;
    int code;
  } cases[] = {
      {"expect text Cashtext \"5 $\"\n", "\"12,000 $\"", 1},
      {"click Missing\n", "0 such buttons", 1},
      {"click Twin\n", "2 such buttons", 1},
      {"click Locked\n", "0 such buttons", 1},  // not interactable
      {"expect inactive Cashtext\n", "active", 1},
      {"expect active Hidden\n", "inactive", 1},
      {"expect tagged Player 1\n", "0", 1},
      {"expect car speed > 1\n", "not available yet: the car", 2},
      {"ad finished\n", "not available yet: rewarded videos", 2},
      {"repair\n", "not available yet: car repair", 2},
      {"until 0.5 text Cashtext \"5 $\"\n", "(still so after 0.5 s)", 1},
      {"until 1 car speed > 1\n", "not available yet: the car", 2},
  };
  for (const auto& c : cases) {
    Engine e;
    e.create_object("Cashtext").add_component<TextLabel>().text = "12,000 $";
    e.create_object("Twin").add_component<Button>();
    e.create_object("Twin").add_component<Button>();
    e.create_object("Locked").add_component<Button>().interactable = false;
    e.create_object("Hidden").set_active(false);
    auto r = make(e, c.src);
    run(e, r);
    EXPECT_EQ(r.exit_code(), c.code) << c.src;
    EXPECT_NE(r.message().find(c.seen), std::string::npos) << c.src << " -> " << r.message();
    EXPECT_NE(r.message().find("t.scn:1:"), std::string::npos) << r.message();
  }
}

TEST(ScenarioRun, HoldTypeSlideAndTeleportReachTheGame) {
  Engine e;
  auto& field = e.create_object("InputField");
  auto& ti = field.add_component<TextInput>();
  ti.character_limit = 10;
  auto& s = e.create_object("FrontCamber").add_component<Slider>();
  s.min_value = -10;
  s.max_value = 10;
  auto& car = e.create_object("Car");
  car.set_tag("Player");
  auto r = make(e, "hold Vertical 1\ntype InputField ABC 123 TOO LONG\nslide FrontCamber 4.5\nteleport 1 2 3 90\nframes 1\n");
  run(e, r);
  EXPECT_EQ(r.exit_code(), 0) << r.message();
  EXPECT_EQ(e.input().axis("Vertical"), 1.0f);
  EXPECT_EQ(ti.text(), "ABC 123 TO");
  EXPECT_FLOAT_EQ(s.value(), 4.5f);
  EXPECT_NEAR(car.node().position().z, 3.0f, 1e-5f);
  EXPECT_NEAR(car.node().euler_angles().y, 90.0f, 1e-3f);
}

TEST(ScenarioRun, RepairAsksTheGameAndAFailedRequestSaysWhy) {
  for (const bool car_there : {true, false}) {
    Engine e;
    int asked = 0;
    ScenarioHooks hooks;
    hooks.repair = [&](std::string& error) {
      ++asked;
      if (!car_there) error = "no active player vehicle";
      return car_there;
    };
    auto r = make(e, "frames 1\nrepair\nframes 1\n", std::move(hooks));
    run(e, r);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.exit_code(), car_there ? 0 : 1) << r.message();
    if (!car_there) {
      EXPECT_EQ(r.message(), "t.scn:2: repair\n  expected: a player car to repair\n  seen:     no active player vehicle");
    }
  }
}

// `until` waits only as long as it must: no frame when the expectation already holds, the first
// frame on which it does otherwise, and never longer than it was given.
TEST(ScenarioRun, UntilWaitsForItsExpectationAndNoLonger) {
  struct Case {
    const char* src;
    int frames;  // run before the scenario ended
    int code;
  } cases[] = {
      {"until 5 text Cashtext \"12,000 $\"\n", 0, 0},
      {"until 5 car speed >= 1\nexpect car speed < 1.02\n", 60, 0},  // the clock reaches 1 s
      {"until 0.5 car speed >= 1\n", 30, 1},
      {"until 2 car speed >= 1\nframes 3\nuntil 2 car speed >= 1.5\n", 90, 0},
  };
  for (const auto& c : cases) {
    Engine e;
    e.create_object("Cashtext").add_component<TextLabel>().text = "12,000 $";
    ScenarioHooks hooks;
    hooks.read_car = [&](const std::string&, float& value, std::string&) {
      value = static_cast<float>(e.time().unscaled_time);
      return true;
    };
    auto r = make(e, c.src, std::move(hooks));
    EXPECT_EQ(run(e, r), c.frames) << c.src;
    EXPECT_EQ(r.exit_code(), c.code) << c.src << " -> " << r.message();
  }
}
