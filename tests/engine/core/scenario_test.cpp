// The scenario runner: usage errors name the line before anything runs; failed expectations end
// the run with what was expected and what was seen; waits count frames.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
  // The handlers capture this, so the TestWords object must outlive any run that uses the
  // vocabulary.
  ScenarioVocabulary words() {
    ScenarioVocabulary v = ScenarioVocabulary::engine_words();
    // Fewest and most arguments, the check made when the file is read, then the action. With 0 and
    // 0 there is nothing to check, hence the nullptr, and 'beep 3' is refused by its count.
    v.add_verb("beep", {0, 0, nullptr, [this](Engine&, ScenarioArgs) {
                          ++beeps;
                          return beep_fails ? ScenarioOutcome::failed("a beep", "silence") : ScenarioOutcome::ok();
                        }});
    v.add_expectation("clock", {2, 2,
                                [](ScenarioArgs a, std::string& e) {
                                  // The check runs while the file is parsed. The comma expression
                                  // sets the message and yields false, so a bad operator such as ~
                                  // is refused before a frame has run.
                                  if (!scenario_is_comparison(a[0]))
                                    return e = "comparison must be one of < <= = >= >, got '" + a[0] + "'", false;
                                  return scenario_number(a[1], "the time", e);
                                },
                                [this](Engine& e, ScenarioArgs a) {
                                  // An error is not a failure: a clock that is missing ends the
                                  // run with exit code 2, a clock with the wrong reading with 1.
                                  if (clock_missing) return ScenarioOutcome::error("not available yet: the clock");
                                  const float t = static_cast<float>(e.time().unscaled_time);
                                  float want = 0;
                                  std::string unused;
                                  // The check has already accepted this number when the line was
                                  // read, so the result and the message of the second conversion
                                  // are ignored.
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
      {"press pad Turbo\n", "t.scn:1: unknown pad button 'Turbo'"},
      {"up pod A\n", "t.scn:1: expected 'pad BUTTON' or a key, got 'pod'"},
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
    // The temporary TestWords lives to the end of this full expression, which covers the whole
    // parse; its handlers are not run here.
    EXPECT_FALSE(ScenarioParser::parse("t.scn", c.source, TestWords().words(), lines, error)) << c.source;
    EXPECT_EQ(error, c.message) << c.source;
  }
}

// What the check accepts, the run can do: values past what the run converts to are refused when
// the file is read, with the line (none of these may reach a run and throw there).
TEST(ScenarioParse, ValuesPastTheirRangeAreRefusedBeforeTheRun) {
  struct Case {
    // A std::string and not a const char*, because two sources hold a NUL byte and a plain literal
    // would be cut there. Their lengths are given by hand: 'frames 1' and its newline are 9 bytes,
    // the NUL 1, 'wait 1' and its newline 7, together 17.
    std::string source;
    const char* message;
  } cases[] = {
      {"frames 3000000000\n", "t.scn:1: the frame count must be from 0 to 1000000000, got '3000000000'"},
      {"frames -1\n", "t.scn:1: the frame count must be from 0 to 1000000000, got '-1'"},
      {"scene 99999999999\n", "t.scn:1: the scene must be from 0 to 2147483647, got '99999999999'"},
      {"expect scene -1\n", "t.scn:1: the scene must be from 0 to 2147483647, got '-1'"},
      {"wait 1e-400\n", "t.scn:1: the time is out of range, got '1e-400'"},
      {"wait 1e39\n", "t.scn:1: the time is out of range, got '1e39'"},
      {"hold Vertical 1e-50\n", "t.scn:1: the axis value is out of range, got '1e-50'"},
      {"hold Vertical nan\n", "t.scn:1: the axis value must be a number, got 'nan'"},
      {"slide FrontCamber inf\n", "t.scn:1: the slider value must be a number, got 'inf'"},
      {"until 1e-400 time-scale 1\n", "t.scn:1: the time is out of range, got '1e-400'"},
      {"expect tagged Player 99999999999999999999999\n",
       "t.scn:1: the count must be from 0 to 2147483647, got '99999999999999999999999'"},
      {"pref int Cash 99999999999999999999999\n", "t.scn:1: an int preference value must fit in 32 bits"},
      {"scene \" 1\"\n", "t.scn:1: the scene must be a whole number, got ' 1'"},
      {std::string("scene \0 1\n", 10), "t.scn:1: a NUL byte in the line"},
      {std::string("frames 1\n\0wait 1\n", 17), "t.scn:2: a NUL byte in the line"},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioLine> lines;
    std::string error;
    EXPECT_FALSE(ScenarioParser::parse("t.scn", c.source, ScenarioVocabulary::engine_words(), lines, error))
        << c.source;
    EXPECT_EQ(error, c.message) << c.source;
    // A refused file leaves no lines behind, not even the good ones: in the last case 'frames 1'
    // is valid and only the second line is not.
    EXPECT_TRUE(lines.empty());
  }
}

// Only a regular file of a sane size is read: a folder would pass with nothing checked, a FIFO
// blocks for ever and a device never ends.
TEST(ScenarioLoad, OnlyARegularFileWithSomethingToRunIsRead) {
  const std::string dir = ::testing::TempDir() + "scenario_load";
  // Leftovers of an interrupted run go first, since mkfifo fails on a path that exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/folder.scn");
  // Nothing ever writes to this FIFO, so a loader that opened it for reading in the ordinary way
  // would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir + "/fifo.scn").c_str(), 0600), 0);
  // Each temporary stream is closed at the end of its statement, so the contents are in the files
  // before the first load.
  std::ofstream(dir + "/empty.scn") << "# nothing but a comment\n\n";
  // One byte past the limit. The content is one long comment, so without the size check the
  // message would be 'has nothing to run'.
  std::ofstream(dir + "/big.scn") << std::string(ScenarioParser::kMaxBytes + 1, '#');
  std::ofstream(dir + "/good.scn") << "frames 1\n";
  struct Case {
    std::string path;
    const char* message;  // empty: read
  } cases[] = {
      {dir + "/folder.scn", "cannot be read: not a regular file"},
      {dir + "/fifo.scn", "cannot be read: not a regular file"},
      {"/dev/zero", "cannot be read: not a regular file"},
      {dir + "/missing.scn", "cannot be read"},
      {dir + "/empty.scn", "has nothing to run"},
      {dir + "/big.scn", "cannot be read: larger than 1048576 bytes"},
      {dir + "/good.scn", ""},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioLine> lines;
    std::string error;
    const bool ok = ScenarioParser::load(c.path, ScenarioVocabulary::engine_words(), lines, error);
    // An empty message marks the one case that must load; the others must fail.
    EXPECT_EQ(ok, *c.message == '\0') << c.path << ": " << error;
    if (*c.message) {
      EXPECT_EQ(error, c.path + ": " + c.message);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ScenarioParse, QuotesCommentsAndBlankLines) {
  std::vector<ScenarioLine> lines;
  std::string error;
  // Once C++ has read the literal, the source holds a quoted word with \" on both sides of the B.
  // It comes back as one word with its spaces and inner quotes, and the # after the closing quote
  // starts a comment.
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
  // before_frame says whether another frame is needed, so a scenario that never waits returns 0.
  // The cap ends the loop for a scenario that would not finish.
  while (r.before_frame() && frames < 100000) {
    e.frame(1.0f / 60);
    // Given the same time step as the engine, so that the runner's waits and the game clock
    // advance together.
    r.after_frame(1.0f / 60);
    ++frames;
  }
  return frames;
}

ScenarioRunner make(Engine& e, const std::string& src, ScenarioVocabulary words = ScenarioVocabulary::engine_words()) {
  std::vector<ScenarioLine> lines;
  std::string error;
  EXPECT_TRUE(ScenarioParser::parse("t.scn", src, words, lines, error)) << error;
  // Parsing needs the vocabulary, so it comes before the move into the runner.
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
  // Clicks, preferences and expectations take no frame, so only the two waits add to the count.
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
    // Two buttons of one name make a click ambiguous; the one under Locked exists but is not
    // counted, as it cannot be pressed.
    e.create_object("Twin").add_component<Button>();
    e.create_object("Twin").add_component<Button>();
    e.create_object("Locked").add_component<Button>().interactable = false;
    e.create_object("Hidden").set_active(false);
    TestWords words;
    // Set for every case, though only the ones that use beep or clock notice.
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
  // The limit cuts the typed text: 'ABC 123 TOO LONG' has 16 characters and the first ten, spaces
  // included, are 'ABC 123 TO'.
  ti.character_limit = 10;
  auto& s = e.create_object("FrontCamber").add_component<Slider>();
  s.min_value = -10;
  s.max_value = 10;
  TestWords words;
  auto r = make(e, "hold Vertical 1\ntype InputField ABC 123 TOO LONG\nslide FrontCamber 4.5\nbeep\nframes 1\nbeep\n",
                words.words());
  run(e, r);
  EXPECT_EQ(r.exit_code(), 0) << r.message();
  // The scenario has ended by now, yet the axis still reads the held value.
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
    // The clock gains 1/60 s a frame, so 1 s takes 60 frames and an until of 0.5 s gives up after
    // 30. In the last case the first until ends at frame 60, the three frames bring it to 63, and
    // the second ends at 90, when the clock reaches 1.5 s.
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
