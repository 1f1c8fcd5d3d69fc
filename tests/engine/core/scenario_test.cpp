// The scenario runner: usage errors name the line before anything runs; failed expectations end
// the run with what was expected and what was seen; waits count frames.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/input/input.h"
#include "engine/platform/scenario.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {
// The engine's words and two a game might add: `beep` (counted in beeps; fails when told to)
// and `expect clock OP S` (the unscaled time, or an error when no clock is there).
struct TestWords {
  int beeps = 0;
  bool beep_fails = false;
  bool clock_missing = false;
  ScenarioVocabulary words() {
    ScenarioVocabulary v = ScenarioVocabulary::engine_words();
    v.add_verb("beep", {0, 0, nullptr, [this](Engine&, ScenarioArgs) {
                          ++beeps;
                          return beep_fails ? ScenarioOutcome::failed("a beep", "silence") : ScenarioOutcome::ok();
                        }});
    v.add_expectation("clock", {2, 2,
                                [](ScenarioArgs a, std::string& e) {
                                  if (!scenario_is_comparison(a[0]))
                                    return e = "comparison must be one of < <= = >= >, got '" + a[0] + "'", false;
                                  return scenario_number(a[1], "the time", e);
                                },
                                [this](Engine& e, ScenarioArgs a) {
                                  if (clock_missing) return ScenarioOutcome::error("not available yet: the clock");
                                  const float t = static_cast<float>(e.time().unscaled_time);
                                  float want = 0;
                                  std::string unused;
                                  scenario_number(a[1], "", want, unused);
                                  if (scenario_compare(t, a[0], want)) return ScenarioOutcome::ok();
                                  return ScenarioOutcome::failed("clock " + a[0] + " " + a[1], scenario_format(t));
                                }});
    return v;
  }
};
}  // namespace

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
      {"pref int Cash 12.5\n", "t.scn:1: an int preference value must be a whole number, got '12.5'"},
      {"pref int Cash 99999999999\n", "t.scn:1: an int preference value must fit in 32 bits"},
      {"pref bool Cash 1\n", "t.scn:1: preference type must be int, float or string, got 'bool'"},
      {"until 2\n", "t.scn:1: 'until' needs a time and what to expect"},
      {"until soon clock > 3\n", "t.scn:1: the time must be a number, got 'soon'"},
      {"until -1 clock > 3\n", "t.scn:1: the time must not be negative"},
      {"until 2 clock ~ 3\n", "t.scn:1: comparison must be one of < <= = >= >, got '~'"},
      {"until 2 clock\n", "t.scn:1: 'clock' takes 2 argument(s), got 0"},
      {"beep 3\n", "t.scn:1: 'beep' takes 0 argument(s), got 1"},
      {"expect weather sunny\n", "t.scn:1: unknown expectation 'weather'"},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioLine> lines;
    std::string error;
    EXPECT_FALSE(ScenarioParser::parse("t.scn", c.source, TestWords().words(), lines, error)) << c.source;
    EXPECT_EQ(error, c.message) << c.source;
  }
}

TEST(ScenarioParse, QuotesCommentsAndBlankLines) {
  std::vector<ScenarioLine> lines;
  std::string error;
  ASSERT_TRUE(ScenarioParser::parse("t.scn", "  # intro\n\nexpect text Plate \"A \\\"B\\\" C\"  # trailing\n",
                                    ScenarioVocabulary::engine_words(), lines, error))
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

ScenarioRunner make(Engine& e, const std::string& src, ScenarioVocabulary words = ScenarioVocabulary::engine_words()) {
  std::vector<ScenarioLine> lines;
  std::string error;
  EXPECT_TRUE(ScenarioParser::parse("t.scn", src, words, lines, error)) << error;
  return ScenarioRunner(e, "t.scn", std::move(lines), std::move(words));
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
      {"expect clock > 1\n", "not available yet: the clock", 2},
      {"beep\n", "seen:     silence", 1},
      {"until 0.5 text Cashtext \"5 $\"\n", "(still so after 0.5 s)", 1},
      {"until 1 clock > 1\n", "not available yet: the clock", 2},
  };
  for (const auto& c : cases) {
    Engine e;
    e.create_object("Cashtext").add_component<TextLabel>().text = "12,000 $";
    e.create_object("Twin").add_component<Button>();
    e.create_object("Twin").add_component<Button>();
    e.create_object("Locked").add_component<Button>().interactable = false;
    e.create_object("Hidden").set_active(false);
    TestWords words;
    words.clock_missing = words.beep_fails = true;
    auto r = make(e, c.src, words.words());
    run(e, r);
    EXPECT_EQ(r.exit_code(), c.code) << c.src;
    EXPECT_NE(r.message().find(c.seen), std::string::npos) << c.src << " -> " << r.message();
    EXPECT_NE(r.message().find("t.scn:1:"), std::string::npos) << r.message();
  }
}

TEST(ScenarioRun, HoldTypeSlideAndGameVerbsReachTheGame) {
  Engine e;
  auto& field = e.create_object("InputField");
  auto& ti = field.add_component<TextInput>();
  ti.character_limit = 10;
  auto& s = e.create_object("FrontCamber").add_component<Slider>();
  s.min_value = -10;
  s.max_value = 10;
  TestWords words;
  auto r = make(e, "hold Vertical 1\ntype InputField ABC 123 TOO LONG\nslide FrontCamber 4.5\nbeep\nframes 1\nbeep\n",
                words.words());
  run(e, r);
  EXPECT_EQ(r.exit_code(), 0) << r.message();
  EXPECT_EQ(e.input().axis("Vertical"), 1.0f);
  EXPECT_EQ(ti.text(), "ABC 123 TO");
  EXPECT_FLOAT_EQ(s.value(), 4.5f);
  EXPECT_EQ(words.beeps, 2);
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
      {"until 5 clock >= 1\nexpect clock < 1.02\n", 60, 0},  // the clock reaches 1 s
      {"until 0.5 clock >= 1\n", 30, 1},
      {"until 2 clock >= 1\nframes 3\nuntil 2 clock >= 1.5\n", 90, 0},
  };
  for (const auto& c : cases) {
    Engine e;
    e.create_object("Cashtext").add_component<TextLabel>().text = "12,000 $";
    TestWords words;
    auto r = make(e, c.src, words.words());
    EXPECT_EQ(run(e, r), c.frames) << c.src;
    EXPECT_EQ(r.exit_code(), c.code) << c.src << " -> " << r.message();
  }
}
