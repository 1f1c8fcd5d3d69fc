/*
 * Turns a scenario script into checked lines and plays them against the engine, one frame at a
 * time. parse refuses a malformed line before anything runs, and the running code relies on that
 * when it indexes and converts words. The caller calls before_frame ahead of each frame and
 * after_frame behind it: the first runs lines until one needs frames to pass, the second counts
 * the waits down. An expectation that fails, or a step that cannot be done, sets status_ and
 * message_ and ends the run; exit_code then reports the result.
 */
#include "engine/platform/scenario.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/render/particles.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

// Splits a line into words; "quoted text" is one word. False on an unterminated quote.
bool split_words(const std::string& line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A # starts a comment only where a word would begin; in a#b it is part of the word.
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // Inside quotes a backslash takes the next character as it is, so \" gives a quote and \n
        // gives a plain n.
        if (c == '\\' && i < line.size()) {
          w += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w += c;
        }
      }
      if (!closed) {
        error = "unterminated quote";
        return false;
      }
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
    }
    // An empty pair of quotes is kept as an empty word, which lets a script expect or set an empty
    // text.
    out.push_back(std::move(w));
  }
  return true;
}

bool parse_float(const std::string& s, float& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtof(s.c_str(), &end);
  // The whole word must be used up, so 1.5x is refused. The finite test also turns away inf, nan
  // and numbers too large for a float.
  return end && *end == '\0' && std::isfinite(v);
}

bool parse_int(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  // Stopping short of the end refuses 3.0 and, as the base is 10, 0x10.
  return end && *end == '\0';
}

bool is_op(const std::string& s) { return s == "<" || s == "<=" || s == "=" || s == ">=" || s == ">"; }

bool compare(float a, const std::string& op, float b) {
  // The tolerance grows with the expected value: for 5000 it is 0.5, so = accepts about 4999.5 to
  // 5000.5, while below 1 it stays at 0.0001. The strict < and > get none, so 4999.8 is both <
  // 5000 and = 5000.
  const float tol = 1e-4f * std::max(1.0f, std::fabs(b));
  if (op == "<") return a < b;
  if (op == "<=") return a <= b + tol;
  if (op == "=") return std::fabs(a - b) <= tol;
  if (op == ">=") return a >= b - tol;
  return a > b;
}

std::string fmt(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Checks the shape of one line: the verb is known and its arguments are well formed.
bool check_line(const std::vector<std::string>& w, std::string& error) {
  const std::string& v = w[0];
  // Arguments without the verb. The caller must pass at least one word.
  const std::size_t n = w.size() - 1;
  float f = 0;
  long k = 0;
  // Has to come first in each check: number and integer index the words without looking at how
  // many there are.
  auto need = [&](std::size_t lo, std::size_t hi) {
    if (n < lo || n > hi) {
      error = "'" + v + "' takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
              " argument(s), got " + std::to_string(n);
      return false;
    }
    return true;
  };
  // Leaves the parsed value in f, as integer does in k, for range checks that follow.
  auto number = [&](std::size_t i, const char* what) {
    if (!parse_float(w[i], f)) {
      error = std::string(what) + " must be a number, got '" + w[i] + "'";
      return false;
    }
    return true;
  };
  auto integer = [&](std::size_t i, const char* what) {
    if (!parse_int(w[i], k)) {
      error = std::string(what) + " must be a whole number, got '" + w[i] + "'";
      return false;
    }
    return true;
  };
  auto pref_value = [&](std::size_t type_i, std::size_t value_i) {
    const std::string& t = w[type_i];
    if (t != "int" && t != "float" && t != "string") {
      error = "preference type must be int, float or string, got '" + t + "'";
      return false;
    }
    if (t == "int") {
      if (!integer(value_i, "an int preference value")) return false;
      // The value is later cast to 32 bits, which would silently change a larger one.
      if (k < INT32_MIN || k > INT32_MAX) {
        error = "an int preference value must fit in 32 bits";
        return false;
      }
    }
    if (t == "float" && !number(value_i, "a float preference value")) return false;
    return true;
  };

  if (v == "scene") return need(1, 1) && integer(1, "the scene");
  if (v == "wait") {
    if (!need(1, 1) || !number(1, "the time")) return false;
    // The comma stores the message and then returns false.
    if (f < 0) return error = "the time must not be negative", false;
    return true;
  }
  if (v == "frames") {
    if (!need(1, 1) || !integer(1, "the frame count")) return false;
    if (k < 0) return error = "the frame count must not be negative", false;
    return true;
  }
  if (v == "click") return need(1, 1);
  if (v == "hold") return need(2, 2) && number(2, "the axis value");
  if (v == "release") return need(1, 1);
  if (v == "press" || v == "up") {
    if (!need(1, 1)) return false;
    // Refusing unknown names here lets run_line dereference the key lookup without a test.
    if (!key_from_name(w[1])) return error = "unknown key '" + w[1] + "'", false;
    return true;
  }
  if (v == "type") return need(2, 100);
  if (v == "slide") return need(2, 2) && number(2, "the slider value");
  if (v == "teleport") {
    if (!need(3, 4)) return false;
    for (std::size_t i = 1; i <= n; ++i)
      if (!number(i, "a coordinate")) return false;
    return true;
  }
  if (v == "repair") return need(0, 0);
  if (v == "pref") return need(3, 3) && pref_value(1, 3);
  if (v == "ad") {
    if (!need(1, 1)) return false;
    if (w[1] != "finished" && w[1] != "skipped" && w[1] != "failed" && w[1] != "unready")
      return error = "ad outcome must be finished, skipped, failed or unready", false;
    return true;
  }
  if (v == "screenshot") return need(1, 1);
  if (v == "log") return need(1, 100);
  if (v == "until") {
    // until S <what expect takes>: the expectation, checked before every frame for up to S seconds.
    if (n < 2) return error = "'until' needs a time and what to expect", false;
    if (!number(1, "the time")) return false;
    if (f < 0) return error = "the time must not be negative", false;
    // The rest of the line is checked as an expect line, so both verbs accept the same things.
    // "until 5 car speed > 10" becomes "expect car speed > 10". Messages then speak of 'expect'
    // and its argument count.
    std::vector<std::string> e{"expect"};
    e.insert(e.end(), w.begin() + 2, w.end());
    return check_line(e, error);
  }
  if (v == "expect") {
    if (n < 1) return error = "'expect' needs what to expect", false;
    const std::string& what = w[1];
    // Counts here include the kind of expectation itself: "expect active Menu" has two arguments.
    if (what == "active" || what == "inactive") return need(2, 2);
    if (what == "tagged") return need(3, 3) && integer(3, "the count");
    if (what == "text") return need(3, 3);
    if (what == "pref") return need(4, 4) && pref_value(2, 4);
    if (what == "log") return need(2, 2);
    if (what == "scene") return need(2, 2) && integer(2, "the scene");
    if (what == "time-scale") return need(2, 2) && number(2, "the time scale");
    if (what == "car") {
      if (!need(4, 4)) return false;
      static const char* kCar[] = {"speed", "gear", "rpm", "fuel", "engine",
                                   "dent", "sparks", "crashsounds", "repaired"};
      bool ok = false;
      for (const char* c : kCar) ok = ok || w[2] == c;
      if (!ok)
        return error = "car value must be speed, gear, rpm, fuel, engine, dent, sparks, crashsounds or "
                       "repaired, got '" + w[2] + "'",
               false;
      // compare treats whatever it does not recognise as >, so other operators must be stopped
      // here.
      if (!is_op(w[3])) return error = "comparison must be one of < <= = >= >, got '" + w[3] + "'", false;
      return number(4, "the car value");
    }
    error = "unknown expectation '" + what + "'";
    return false;
  }
  error = "unknown verb '" + v + "'";
  return false;
}

}  // namespace

bool ScenarioRunner::parse(const std::string& name, const std::string& source, std::vector<ScenarioLine>& out,
                           std::string& error) {
  std::istringstream in(source);
  std::string line;
  int number = 0;
  out.clear();
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so messages give the line's true place in the
    // script.
    ++number;
    // getline leaves the carriage return of a CRLF file, which would otherwise show up in
    // messages.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScenarioLine l;
    l.number = number;
    l.text = line;
    std::string why;
    if (!split_words(line, l.words, why)) {
      error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    if (l.words.empty()) continue;
    // The first bad line ends parsing; out then holds the good lines before it and should be used
    // only when this returns true.
    if (!check_line(l.words, why)) {
      error = name + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    out.push_back(std::move(l));
  }
  return true;
}

bool ScenarioRunner::load(const std::string& path, std::vector<ScenarioLine>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // The path serves as the script's name in messages.
  return parse(path, ss.str(), out, error);
}

ScenarioRunner::ScenarioRunner(Engine& engine, std::string name, std::vector<ScenarioLine> lines, ScenarioHooks hooks)
    : engine_(engine), name_(std::move(name)), lines_(std::move(lines)), hooks_(std::move(hooks)) {}

int ScenarioRunner::exit_code() const {
  switch (status_) {
    case Status::Passed: return 0;
    case Status::Failed: return 1;
    case Status::Error: return 2;
    // A run that is stopped while still running counts as failed, so a script cut short cannot
    // pass.
    default: return 1;
  }
}

// Returns false every time, so that a step can set the outcome and stop the run in one return
// statement. Use it when the game differs from what the script expects; the exit code is 1.
bool ScenarioRunner::fail(const ScenarioLine& l, const std::string& expected, const std::string& seen) {
  status_ = Status::Failed;
  message_ = name_ + ":" + std::to_string(l.number) + ": " + l.text + "\n  expected: " + expected + "\n  seen:     " + seen;
  return false;
}

// For steps that could not be carried out, as opposed to a game in the wrong state; the exit code
// is 2.
bool ScenarioRunner::error(const ScenarioLine& l, const std::string& what) {
  status_ = Status::Error;
  message_ = name_ + ":" + std::to_string(l.number) + ": " + l.text + "\n  " + what;
  return false;
}

// True means run another frame, false that the run is over and the status tells how it ended.
bool ScenarioRunner::before_frame() {
  if (status_ != Status::Running) return false;
  // Rounding in the summed frame times can leave a tiny remainder; the 1e-6 margin keeps it from
  // costing an extra frame. A wait of 1 s at 0.25 s a frame lasts four frames.
  if (frames_left_ > 0 || (waiting_time_ && time_left_ > 1e-6)) return true;
  waiting_time_ = false;
  // While the expectation is unmet, no further line may run: either another frame follows or the
  // run has just ended.
  if (until_ && !until_holds()) return status_ == Status::Running;
  while (next_ < lines_.size()) {
    const ScenarioLine& l = lines_[next_++];
    if (!run_line(l)) return false;
    // Lines that need no time run one after another before the same frame; only a wait, a frame
    // count or an unmet until hands control back.
    if (frames_left_ > 0 || (waiting_time_ && time_left_ > 1e-6) || until_) return true;
    waiting_time_ = false;
  }
  // Reached only when the script is used up and no wait is pending, so a final wait is served in
  // full.
  status_ = Status::Passed;
  message_ = name_ + ": passed (" + std::to_string(checked_) + " expectations)";
  return false;
}

// Must follow each frame that before_frame allowed, or waits would not end. A frame count drops by
// one however long the frame was.
void ScenarioRunner::after_frame(float unscaled_dt) {
  if (frames_left_ > 0) --frames_left_;
  if (waiting_time_) time_left_ -= unscaled_dt;
  if (until_) until_left_ -= unscaled_dt;
}

// The pending `until`: true once its expectation holds. While it does not and time is left, the
// run waits another frame (false, still running); when time is up the expectation's own failure
// ends the run, with how long it was given.
bool ScenarioRunner::until_holds() {
  // An unmet expectation goes through fail, so status_ already says Failed at this point.
  if (evaluate(until_line_)) {
    until_ = false;
    return true;
  }
  if (status_ == Status::Error) return false;  // e.g. the part of the game is missing
  if (until_left_ > 1e-6) {
    // Takes that failure back, because the expectation may still come true. Without this reset
    // before_frame would end the run at the first miss.
    status_ = Status::Running;
    message_.clear();
    return false;
  }
  // The last check's failure stands. "until 2" at 0.5 s a frame checks once at the start and again
  // after each of four frames, then gives up.
  until_ = false;
  message_ += "\n  (still so after " + until_for_ + " s)";
  return false;
}

namespace {
// Collects every match instead of the first, so the caller can refuse a name that fits several
// buttons.
std::vector<Button*> clickable_buttons(Engine& e, const std::string& name) {
  std::vector<Button*> out;
  for (SceneObject* o : e.find_all(name))
    for (Button* b : o->get_components<Button>())
      if (b->is_active_and_enabled() && b->interactable) out.push_back(b);
  return out;
}

// Returns the first match, with count telling whether it was the only one. Callers insist on
// exactly one, as acting on an arbitrary one of several would hide a mistake in the script.
template <class T> T* active_component_on(Engine& e, const std::string& name, int& count) {
  T* found = nullptr;
  count = 0;
  for (SceneObject* o : e.find_all(name))
    if (T* c = o->get_component<T>(); c && c->is_active_and_enabled()) {
      if (!found) found = c;
      ++count;
    }
  return found;
}
}  // namespace

// Returns false only after status_ has left Running; before_frame stops on it without looking
// further.
bool ScenarioRunner::run_line(const ScenarioLine& l) {
  const auto& w = l.words;
  const std::string& v = w[0];
  Input& in = engine_.input();
  if (v == "scene") {
    if (!engine_.load_scene_now(std::stoi(w[1]))) return error(l, "there is no scene " + w[1]);
    return true;
  }
  if (v == "wait") {
    time_left_ = std::stod(w[1]);
    // A wait of 0 leaves this false, and the next line runs before the same frame.
    waiting_time_ = time_left_ > 1e-6;
    return true;
  }
  if (v == "frames") {
    frames_left_ = std::stoi(w[1]);
    return true;
  }
  if (v == "click") {
    auto buttons = clickable_buttons(engine_, w[1]);
    // None and several are both failures, and the message gives the count.
    if (buttons.size() != 1)
      return fail(l, "one active, interactable button named " + w[1],
                  std::to_string(buttons.size()) + " such buttons");
    buttons[0]->click();
    return true;
  }
  if (v == "hold") {
    in.hold_axis(w[1], std::stof(w[2]));
    return true;
  }
  if (v == "release") {
    in.release_axis(w[1]);
    return true;
  }
  if (v == "press" || v == "up") {
    in.set_key(*key_from_name(w[1]), v == "press");
    return true;
  }
  if (v == "type") {
    std::string text = w[2];
    // Words are joined by single spaces, so a run of spaces survives only inside quotes.
    for (std::size_t i = 3; i < w.size(); ++i) text += " " + w[i];
    int count = 0;
    TextInput* t = active_component_on<TextInput>(engine_, w[1], count);
    if (!t || count != 1)
      return fail(l, "one active text input named " + w[1], std::to_string(count) + " such inputs");
    t->set_text(text);
    // Ends the edit after the text is in place, so it ends with the new text.
    t->end_edit();
    return true;
  }
  if (v == "slide") {
    int count = 0;
    Slider* s = active_component_on<Slider>(engine_, w[1], count);
    if (!s || count != 1) return fail(l, "one active slider named " + w[1], std::to_string(count) + " such sliders");
    s->set_value(std::stof(w[2]));
    return true;
  }
  if (v == "teleport") {
    const float x = std::stof(w[1]), y = std::stof(w[2]), z = std::stof(w[3]);
    // Yaw may be left out and is then 0.
    const float yaw = w.size() > 4 ? std::stof(w[4]) : 0.0f;
    std::string why;
    // An installed hook takes over the move completely; the plain move of the tagged object below
    // is only for runs without one.
    if (hooks_.teleport) {
      if (!hooks_.teleport(x, y, z, yaw, why)) return fail(l, "a car tagged Player to move", why);
      return true;
    }
    SceneObject* p = engine_.find_with_tag("Player");
    if (!p) return fail(l, "an active object tagged Player", "none");
    p->node().set_position_and_rotation({x, y, z}, euler(0, yaw, 0));
    return true;
  }
  if (v == "repair") {
    // No hook means the step cannot be done, an error; a hook that reports false is a failure.
    if (!hooks_.repair) return error(l, "not available yet: car repair");
    std::string why;
    if (!hooks_.repair(why)) return fail(l, "a player car to repair", why);
    return true;
  }
  if (v == "pref") {
    Preferences& p = engine_.prefs();
    if (w[1] == "int") p.set_int(w[2], static_cast<std::int32_t>(std::stol(w[3])));
    else if (w[1] == "float") p.set_float(w[2], std::stof(w[3]));
    else p.set_string(w[2], w[3]);
    return true;
  }
  if (v == "ad") {
    if (!hooks_.ad) return error(l, "not available yet: rewarded videos");
    std::string why;
    if (!hooks_.ad(w[1], why)) return error(l, why);
    return true;
  }
  if (v == "screenshot") {
    std::string why;
    // A picture that cannot be taken is an error and not a failed expectation.
    if (!take_screenshot(w[1], why)) return error(l, why);
    return true;
  }
  if (v == "log") {
    std::string text = w[1];
    for (std::size_t i = 2; i < w.size(); ++i) text += " " + w[i];
    // The line joins the game's own log, so a later "expect log" with the same text finds it.
    log_info(text);
    return true;
  }
  if (v == "expect") return expect(l);
  if (v == "until") {
    // Counted once here. The repeated checks call evaluate directly, which keeps them out of the
    // total.
    ++checked_;
    until_line_ = l;
    // Drops the verb and the time and puts "expect" in front, so evaluate finds its words at the
    // usual places. "until 5 active Menu" becomes "expect active Menu", while the copied text and
    // number still quote the original line in a failure.
    until_line_.words.assign(w.begin() + 2, w.end());
    until_line_.words.insert(until_line_.words.begin(), "expect");
    until_left_ = std::stod(w[1]);
    until_for_ = w[1];
    until_ = true;
    // Already so: no frame is spent.
    if (until_holds()) return true;
    // Not met yet: the run goes on if time is left. With "until 0" the first check is the only
    // one, so a miss ends the run here.
    return status_ == Status::Running;
  }
  return error(l, "unknown verb");  // parse() has already refused it
}

bool ScenarioRunner::expect(const ScenarioLine& l) {
  ++checked_;
  return evaluate(l);
}

// Shared by expect and until. Besides answering, a miss sets status_ and message_, which
// until_holds takes back while it still has time.
bool ScenarioRunner::evaluate(const ScenarioLine& l) {
  const auto& w = l.words;
  const std::string& what = w[1];
  if (what == "active") {
    if (engine_.find(w[2])) return true;
    // Looked up only for the message, to tell an inactive object from a misspelt name.
    const bool exists = !engine_.find_all(w[2], true).empty();
    return fail(l, w[2] + " active", exists ? "inactive" : "no object of that name");
  }
  if (what == "inactive") {
    auto all = engine_.find_all(w[2], true);
    // An unknown name fails here; otherwise a misspelling would pass as inactive.
    if (all.empty()) return fail(l, w[2] + " inactive", "no object of that name");
    if (engine_.find(w[2])) return fail(l, w[2] + " inactive", "active");
    return true;
  }
  if (what == "tagged") {
    const auto n = engine_.find_all_with_tag(w[2]).size();
    // The count must match exactly; 0 checks that there are none.
    if (static_cast<long>(n) == std::stol(w[3])) return true;
    return fail(l, w[3] + " active objects tagged " + w[2], std::to_string(n));
  }
  if (what == "text") {
    std::string seen;
    bool found = false;
    for (SceneObject* o : engine_.find_all(w[2])) {
      if (auto* t = o->get_component<TextLabel>()) seen = t->text, found = true;
      else if (auto* t3 = o->get_component<Text3D>()) seen = t3->text, found = true;
      else if (auto* ti = o->get_component<TextInput>()) seen = ti->text(), found = true;
      // The first object that carries a text decides; others of the same name are not compared.
      if (found) break;
    }
    if (!found) return fail(l, "an active text named " + w[2], "none");
    if (seen == w[3]) return true;
    return fail(l, "\"" + w[3] + "\"", "\"" + seen + "\"");
  }
  if (what == "pref") {
    Preferences& p = engine_.prefs();
    if (w[2] == "int") {
      const auto got = p.get_int(w[3]);
      if (got == static_cast<std::int32_t>(std::stol(w[4]))) return true;
      return fail(l, w[4], std::to_string(got));
    }
    if (w[2] == "float") {
      const float got = p.get_float(w[3]);
      // Allows for rounding between decimal and float: a stored 1000 may differ by about 0.001,
      // and values below 1 by 0.000001.
      if (std::fabs(got - std::stof(w[4])) <= 1e-6f * std::max(1.0f, std::fabs(got))) return true;
      return fail(l, w[4], fmt(got));
    }
    const std::string got = p.get_string(w[3]);
    if (got == w[4]) return true;
    return fail(l, "\"" + w[4] + "\"", "\"" + got + "\"");
  }
  if (what == "log") {
    // Compares whole lines, so part of a logged text is not enough, and a line of either level
    // will do.
    if (log_contains(w[2])) return true;
    return fail(l, "a log line \"" + w[2] + "\"", "no such line");
  }
  if (what == "scene") {
    if (engine_.scene_index() == std::stoi(w[2])) return true;
    return fail(l, "scene " + w[2], "scene " + std::to_string(engine_.scene_index()));
  }
  if (what == "time-scale") {
    const float ts = engine_.time().time_scale;
    if (std::fabs(ts - std::stof(w[2])) < 1e-6f) return true;
    return fail(l, w[2], fmt(ts));
  }
  if (what == "car") {
    // Without the hook no later frame could help, so this is an error and ends even a pending
    // until at once.
    if (!hooks_.read_car) return error(l, "not available yet: the car");
    float value = 0;
    std::string why;
    // No car to read is an ordinary failure, so until keeps trying while one may still appear.
    if (!hooks_.read_car(w[2], value, why)) return fail(l, "a car tagged Player", why);
    if (compare(value, w[3], std::stof(w[4]))) return true;
    return fail(l, w[2] + " " + w[3] + " " + w[4], fmt(value));
  }
  return error(l, "unknown expectation");
}

}  // namespace engine
