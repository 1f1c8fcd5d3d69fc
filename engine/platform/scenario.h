#pragma once
// The scenario runner: a text file of one verb a line drives the real game headless (or in a
// window) and checks what it sees. `#` starts a comment; texts with spaces are quoted ("...",
// with \" and \\ inside).
//
//   scene N | wait S | frames N | click NAME | hold AXIS V | release AXIS | press KEY | up KEY
//   type NAME TEXT | slide NAME V | teleport X Y Z [YAW] | repair | pref int|float|string KEY VALUE
//   expect active NAME | expect inactive NAME | expect tagged TAG N | expect text NAME "T"
//   expect pref int|float|string KEY VALUE | expect log "T" | expect scene N
//   expect car speed|gear|rpm|fuel|engine|dent|sparks|crashsounds|repaired OP V
//                                                (OP one of < <= = >= >; vehicle/car_probe.h)
//   expect time-scale V | ad finished|skipped|failed|unready | screenshot FILE | log TEXT
//   until S <anything expect takes>   waits (unscaled) up to S seconds for it to hold, checking
//                                     before every frame; no frame is spent when it already holds
//
// The whole file is checked before anything runs: an unknown verb or a malformed argument is a
// usage error naming the line (exit status 2). While running, the first expectation that does not
// hold ends the run with status 1, printing the line, what was expected and what was seen. A
// verb whose part of the game is missing answers "not available yet" (status 2).

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Engine;

struct ScenarioLine {
  int number = 0;               // 1-based line in the file
  std::string text;             // the line as written
  std::vector<std::string> words;  // verb first; quotes removed
};

// What the game adds to the runner (the engine knows nothing of cars or adverts).
struct ScenarioHooks {
  // "speed" (km/h), "gear", "rpm", "fuel", "engine" (0/1), "dent" (cm), "sparks",
  // "crashsounds", "repaired" (0/1) of the car tagged "Player".
  std::function<bool(const std::string& what, float& value, std::string& error)> read_car;
  // "finished", "skipped", "failed", "unready": the next rewarded video's outcome.
  std::function<bool(const std::string& outcome, std::string& error)> ad;
  // Moves the car tagged "Player" (and stops it). Without a hook the object's node is moved.
  std::function<bool(float x, float y, float z, float yaw, std::string& error)> teleport;
  // Asks for a repair of the player's car, as the game's repair control does.
  std::function<bool(std::string& error)> repair;
};

class ScenarioRunner {
 public:
  enum class Status { Running, Passed, Failed, Error };

  // Reads and checks a file. False with "FILE:LINE: message" in error.
  static bool load(const std::string& path, std::vector<ScenarioLine>& out, std::string& error);
  static bool parse(const std::string& name, const std::string& source, std::vector<ScenarioLine>& out,
                    std::string& error);

  ScenarioRunner(Engine& engine, std::string name, std::vector<ScenarioLine> lines, ScenarioHooks hooks = {});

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
  bool fail(const ScenarioLine& l, const std::string& expected, const std::string& seen);
  bool error(const ScenarioLine& l, const std::string& what);
  bool expect(const ScenarioLine& l);
  bool evaluate(const ScenarioLine& l);  // an expectation, without counting it
  bool until_holds();

  Engine& engine_;
  std::string name_;
  std::vector<ScenarioLine> lines_;
  ScenarioHooks hooks_;
  std::size_t next_ = 0;
  int frames_left_ = 0;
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
