#pragma once
// The scenario runner: a text file of one verb a line drives the real game headless (or in a
// window) and checks what it sees. `#` starts a comment; texts with spaces are quoted ("...",
// with \" and \\ inside).
//
// The engine's own words:
//   scene N | wait S | frames N | click NAME | hold AXIS V | release AXIS | press KEY | up KEY
//   press pad BUTTON | up pad BUTTON     a game controller's button (A, Start, DpadUp, ...)
//   type NAME TEXT | slide NAME V | pref int|float|string KEY VALUE | screenshot FILE | log TEXT
//   expect active NAME | expect inactive NAME | expect tagged TAG N | expect text NAME "T"
//   expect pref int|float|string KEY VALUE | expect log "T" | expect scene N | expect time-scale V
//   expect rumbles OP N               pad shakes the game asked for so far (OP: < <= = >= >)
//   until S <anything expect takes>   waits (unscaled) up to S seconds for it to hold, checking
//                                     before every frame; no frame is spent when it already holds
//
// The game's words are registered by the layer that owns them (the engine knows nothing of cars,
// adverts or races). A ScenarioVocabulary holds them: one entry per verb (`teleport`) and one per
// subject of `expect` (`expect car ...`); `until` takes every subject `expect` takes.
//
//   engine::ScenarioVocabulary words = engine::ScenarioVocabulary::engine_words();
//   words.add_expectation("coins", {.min_args = 2, .max_args = 2,
//       .check = [](ScenarioArgs a, std::string& e) { return scenario_whole(a[1], "the count", 0, 30, e); },
//       .run = [](Engine&, ScenarioArgs a) { ...; return ScenarioOutcome::failed("3 coins", "2"); }});
//
// `check` runs when the file is read, on the words after the verb (after the subject for
// `expect`), once their count is within [min_args, max_args]; it refuses a malformed argument
// with a message. `run` runs the line; it may assume `check` accepted its words, so the two must
// convert the same way: use scenario_number / scenario_whole / scenario_compare below in both.
// An expectation's run answers ok (it holds), failed (expected, seen) or error (e.g. the part of
// the game it reads is not in this scene: the run stops with status 2).
//
// The whole file is checked before anything runs: an unknown verb or a malformed argument is a
// usage error naming the line (exit status 2). While running, the first expectation that does not
// hold ends the run with status 1, printing the line, what was expected and what was seen.

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace engine {

class Engine;

struct ScenarioLine {
  int number = 0;               // 1-based line in the file
  std::string text;             // the line as written
  std::vector<std::string> words;  // verb first; quotes removed
};

// The words of a line after its verb (after the subject, for an expectation).
using ScenarioArgs = std::span<const std::string>;

// What running a line or checking an expectation came to.
struct ScenarioOutcome {
  enum class Kind { Ok, Failed, Error };
  Kind kind = Kind::Ok;
  std::string expected;  // Failed
  std::string seen;      // Failed; for Error, what went wrong
  static ScenarioOutcome ok() { return {}; }
  static ScenarioOutcome failed(std::string expected, std::string seen) {
    return {Kind::Failed, std::move(expected), std::move(seen)};
  }
  static ScenarioOutcome error(std::string what) { return {Kind::Error, {}, std::move(what)}; }
};

struct ScenarioWord {
  std::size_t min_args = 0;
  std::size_t max_args = 0;
  std::function<bool(ScenarioArgs args, std::string& error)> check;  // may be empty: any words
  std::function<ScenarioOutcome(Engine& engine, ScenarioArgs args)> run;
};

// The verbs and expectation subjects a scenario may use.
class ScenarioVocabulary {
 public:
  // The engine's words (scene, click, hold, ..., expect active, expect text, ...).
  static ScenarioVocabulary engine_words();

  // A later registration of the same name replaces the earlier one.
  void add_verb(const std::string& name, ScenarioWord word) { verbs_[name] = std::move(word); }
  void add_expectation(const std::string& subject, ScenarioWord word) { expectations_[subject] = std::move(word); }

  const ScenarioWord* verb(const std::string& name) const;
  const ScenarioWord* expectation(const std::string& subject) const;

 private:
  std::map<std::string, ScenarioWord> verbs_;
  std::map<std::string, ScenarioWord> expectations_;
};

// Conversions shared by checks and runs. Each is false with "WHAT must be ..." in error.
// A finite number that fits a float (1e-400 and 1e39 are refused, not rounded).
bool scenario_number(const std::string& s, const char* what, float& value, std::string& error);
bool scenario_number(const std::string& s, const char* what, std::string& error);
// The number of a word its check has already accepted (0 for anything else).
float scenario_number_of(const std::string& s);
// A whole number in [lo, hi].
bool scenario_whole(const std::string& s, const char* what, long long lo, long long hi, long long& value,
                    std::string& error);
bool scenario_whole(const std::string& s, const char* what, long long lo, long long hi, std::string& error);
// A comparison word: < <= = >= >.
bool scenario_is_comparison(const std::string& op);
// a OP b, with a small tolerance for the ones that include equality.
bool scenario_compare(float a, const std::string& op, float b);
// A number as the runner prints it (%g).
std::string scenario_format(float v);

class ScenarioParser {
 public:
  // Reads and checks a file. False with "FILE:LINE: message" (or "FILE: message") in error.
  static bool load(const std::string& path, const ScenarioVocabulary& words, std::vector<ScenarioLine>& out,
                   std::string& error);
  static bool parse(const std::string& name, const std::string& source, const ScenarioVocabulary& words,
                    std::vector<ScenarioLine>& out, std::string& error);
  // The largest file load() reads.
  static constexpr std::size_t kMaxBytes = 1 << 20;
};

class ScenarioRunner {
 public:
  enum class Status { Running, Passed, Failed, Error };

  // The lines must have been checked against the same words.
  ScenarioRunner(Engine& engine, std::string name, std::vector<ScenarioLine> lines, ScenarioVocabulary words);

  // Before each frame: runs verbs until one waits for frames. False once the run has ended.
  bool before_frame();
  // After each frame, with the frame's unscaled length.
  void after_frame(float unscaled_dt);

  Status status() const { return status_; }
  int exit_code() const;
  const std::string& message() const { return message_; }
  int expectations_checked() const { return checked_; }

 private:
  bool run_line(const ScenarioLine& l);  // false: the run ended
  bool settle(const ScenarioLine& l, const ScenarioOutcome& o);  // false: the run ended
  bool evaluate(const ScenarioLine& l);  // an expectation (`expect SUBJECT ...`), without counting it
  bool until_holds();

  Engine& engine_;
  std::string name_;
  std::vector<ScenarioLine> lines_;
  ScenarioVocabulary words_;
  std::size_t next_ = 0;
  long long frames_left_ = 0;
  double time_left_ = 0.0;
  bool waiting_time_ = false;
  bool until_ = false;          // an `until` line is pending
  ScenarioLine until_line_;     // its expectation, as an expect line
  std::string until_for_;       // the time it was given, as written
  double until_left_ = 0.0;
  Status status_ = Status::Running;
  std::string message_;
  int checked_ = 0;
};

}  // namespace engine
