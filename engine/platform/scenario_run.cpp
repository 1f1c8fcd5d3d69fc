// Running checked scenario lines, one frame at a time: the flow words (wait, frames, expect,
// until) here, every other word through the vocabulary.
#include <cstdlib>

#include "engine/platform/scenario.h"

namespace engine {

ScenarioRunner::ScenarioRunner(Engine& engine, std::string name, std::vector<ScenarioLine> lines,
                               ScenarioVocabulary words)
    : engine_(engine), name_(std::move(name)), lines_(std::move(lines)), words_(std::move(words)) {}

int ScenarioRunner::exit_code() const {
  switch (status_) {
    case Status::Passed: return 0;
    case Status::Failed: return 1;
    case Status::Error: return 2;
    default: return 1;
  }
}

bool ScenarioRunner::settle(const ScenarioLine& l, const ScenarioOutcome& o) {
  const std::string where = name_ + ":" + std::to_string(l.number) + ": " + l.text;
  switch (o.kind) {
    case ScenarioOutcome::Kind::Ok: return true;
    case ScenarioOutcome::Kind::Failed:
      status_ = Status::Failed;
      message_ = where + "\n  expected: " + o.expected + "\n  seen:     " + o.seen;
      return false;
    case ScenarioOutcome::Kind::Error:
      status_ = Status::Error;
      message_ = where + "\n  " + o.seen;
      return false;
  }
  return false;
}

bool ScenarioRunner::before_frame() {
  if (status_ != Status::Running) return false;
  if (frames_left_ > 0 || (waiting_time_ && time_left_ > 1e-6)) return true;
  waiting_time_ = false;
  if (until_ && !until_holds()) return status_ == Status::Running;
  while (next_ < lines_.size()) {
    const ScenarioLine& l = lines_[next_++];
    if (!run_line(l)) return false;
    if (frames_left_ > 0 || (waiting_time_ && time_left_ > 1e-6) || until_) return true;
    waiting_time_ = false;
  }
  status_ = Status::Passed;
  message_ = name_ + ": passed (" + std::to_string(checked_) + " expectations)";
  return false;
}

void ScenarioRunner::after_frame(float unscaled_dt) {
  if (frames_left_ > 0) --frames_left_;
  if (waiting_time_) time_left_ -= unscaled_dt;
  if (until_) until_left_ -= unscaled_dt;
}

// The pending `until`: true once its expectation holds. While it does not and time is left, the
// run waits another frame (false, still running); when time is up the expectation's own failure
// ends the run, with how long it was given.
bool ScenarioRunner::until_holds() {
  if (evaluate(until_line_)) {
    until_ = false;
    return true;
  }
  if (status_ == Status::Error) return false;  // e.g. the part of the game is missing
  if (until_left_ > 1e-6) {
    status_ = Status::Running;
    message_.clear();
    return false;
  }
  until_ = false;
  message_ += "\n  (still so after " + until_for_ + " s)";
  return false;
}

// The conversions below cannot fail: the parser has checked these words the same way.
bool ScenarioRunner::run_line(const ScenarioLine& l) {
  const auto& w = l.words;
  const std::string& v = w[0];
  std::string unused;
  if (v == "wait") {
    float t = 0;
    scenario_number(w[1], "the time", t, unused);
    time_left_ = t;
    waiting_time_ = time_left_ > 1e-6;
    return true;
  }
  if (v == "frames") {
    long long k = 0;
    scenario_whole(w[1], "the frame count", 0, 1'000'000'000, k, unused);
    frames_left_ = k;
    return true;
  }
  if (v == "expect") {
    ++checked_;
    return evaluate(l);
  }
  if (v == "until") {
    ++checked_;
    until_line_ = l;
    until_line_.words.assign(w.begin() + 2, w.end());
    until_line_.words.insert(until_line_.words.begin(), "expect");
    float t = 0;
    scenario_number(w[1], "the time", t, unused);
    until_left_ = t;
    until_for_ = w[1];
    until_ = true;
    // Already so: no frame is spent.
    if (until_holds()) return true;
    return status_ == Status::Running;
  }
  const ScenarioWord* verb = words_.verb(v);
  if (!verb || !verb->run) return settle(l, ScenarioOutcome::error("unknown verb"));
  return settle(l, verb->run(engine_, ScenarioArgs(w).subspan(1)));
}

bool ScenarioRunner::evaluate(const ScenarioLine& l) {
  const auto& w = l.words;
  const ScenarioWord* e = words_.expectation(w[1]);
  if (!e || !e->run) return settle(l, ScenarioOutcome::error("unknown expectation"));
  return settle(l, e->run(engine_, ScenarioArgs(w).subspan(2)));
}

}  // namespace engine
