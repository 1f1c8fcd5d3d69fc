// Reading a scenario file: words, the shared conversions, and the check of every line against the
// vocabulary before anything runs.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/platform/scenario.h"

namespace engine {

namespace {

// Splits a line into words; "quoted text" is one word. False on an unterminated quote.
bool split_words(const std::string& line, std::vector<std::string>& out, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    // A `#` opens a comment only where a word would begin: `click Door#2` keeps its `#`, while
    // `click Door #2` is left with two words.
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    // Quotes count only at the start of a word: `ab"c d"` splits at the space into `ab"c` and
    // `d"`.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char c = line[i++];
        // The character after a backslash is taken as it is, so `\n` gives a plain n and not a
        // line break. A backslash that ends the line is kept as text, and the quote is then
        // unterminated.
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
    // An empty pair of quotes still becomes a word, which is how a line passes an empty text. A
    // closing quote ends the word even without a space: `"a"b` gives a and b.
    out.push_back(std::move(w));
  }
  return true;
}

bool count_fits(const std::string& name, const ScenarioWord& word, std::size_t n, std::string& error) {
  if (n >= word.min_args && n <= word.max_args) return true;
  const std::string range = word.min_args == word.max_args
                                ? std::to_string(word.min_args)
                                : std::to_string(word.min_args) + " to " + std::to_string(word.max_args);
  error = "'" + name + "' takes " + range + " argument(s), got " + std::to_string(n);
  return false;
}

// The count is settled first, so a word's own check can index its first min_args arguments without
// testing the size.
bool check_word(const std::string& name, const ScenarioWord& word, ScenarioArgs args, std::string& error) {
  if (!count_fits(name, word, args.size(), error)) return false;
  return !word.check || word.check(args, error);
}

// `expect SUBJECT ...` (words without the verb).
bool check_expectation(ScenarioArgs w, const ScenarioVocabulary& words, std::string& error) {
  if (w.empty()) return error = "'expect' needs what to expect", false;
  const ScenarioWord* e = words.expectation(w[0]);
  if (!e) return error = "unknown expectation '" + w[0] + "'", false;
  return check_word(w[0], *e, w.subspan(1), error);
}

// Needs at least one word; parse skips blank lines before it calls this. The flow words are
// compared before the vocabulary is asked, as run_line does, so a registered verb named `wait`
// would not be reached.
bool check_line(const std::vector<std::string>& w, const ScenarioVocabulary& words, std::string& error) {
  const std::string& v = w[0];
  const ScenarioArgs args = ScenarioArgs(w).subspan(1);
  if (v == "wait") {
    if (args.size() != 1) return error = "'wait' takes 1 argument(s), got " + std::to_string(args.size()), false;
    float t = 0;
    if (!scenario_number(args[0], "the time", t, error)) return false;
    if (t < 0) return error = "the time must not be negative", false;
    return true;
  }
  if (v == "frames") {
    if (args.size() != 1) return error = "'frames' takes 1 argument(s), got " + std::to_string(args.size()), false;
    // The limits must match those in run_line, which ignores the result of its own conversion.
    // Zero is accepted and waits for nothing.
    return scenario_whole(args[0], "the frame count", 0, 1'000'000'000, error);
  }
  if (v == "until") {
    // until S <what expect takes>: the expectation, checked before every frame for up to S seconds.
    if (args.size() < 2) return error = "'until' needs a time and what to expect", false;
    float t = 0;
    if (!scenario_number(args[0], "the time", t, error)) return false;
    if (t < 0) return error = "the time must not be negative", false;
    // For `until 5 scene 2` this checks `scene 2`. run_line cuts the line at the same place and
    // puts `expect` in front of the rest.
    return check_expectation(args.subspan(1), words, error);
  }
  if (v == "expect") return check_expectation(args, words, error);
  const ScenarioWord* verb = words.verb(v);
  if (!verb) return error = "unknown verb '" + v + "'", false;
  return check_word(v, *verb, args, error);
}

}  // namespace

// The 0 for a refused word comes from v, which scenario_number writes only when it succeeds.
float scenario_number_of(const std::string& s) {
  float v = 0;
  std::string unused;
  scenario_number(s, "", v, unused);
  return v;
}

bool scenario_number(const std::string& s, const char* what, float& value, std::string& error) {
  // strtof skips leading blanks, stops at a NUL and reads an empty string as 0 with nothing left
  // over, so these words are refused before it sees them.
  if (!s.empty() && s.find('\0') == std::string::npos && !std::isspace(static_cast<unsigned char>(s[0]))) {
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const float v = std::strtof(s.c_str(), &end);
    // The whole word must be used up: `5s` leaves end at the s and is not a number. `inf` and
    // `nan` are used up but stop at isfinite.
    if (end && *end == '\0' && std::isfinite(v)) {
      // A finite result with ERANGE is an underflow, as with 1e-400.
      if (errno == ERANGE) return error = std::string(what) + " is out of range, got '" + s + "'", false;
      value = v;
      return true;
    }
    // An overflow such as 1e39 comes back infinite, so it lands here. A written `inf` sets no
    // ERANGE and gets the "must be a number" message instead.
    if (end && *end == '\0' && errno == ERANGE)
      return error = std::string(what) + " is out of range, got '" + s + "'", false;
  }
  error = std::string(what) + " must be a number, got '" + s + "'";
  return false;
}

bool scenario_number(const std::string& s, const char* what, std::string& error) {
  float v = 0;
  return scenario_number(s, what, v, error);
}

bool scenario_whole(const std::string& s, const char* what, long long lo, long long hi, long long& value,
                    std::string& error) {
  if (!s.empty() && s.find('\0') == std::string::npos && !std::isspace(static_cast<unsigned char>(s[0]))) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (end && *end == '\0') {
      // On overflow strtoll returns the nearest limit of long long, which a range reaching that
      // limit would accept; only errno tells the two apart.
      if (errno == ERANGE || v < lo || v > hi)
        return error = std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", got '" + s + "'",
               false;
      value = v;
      return true;
    }
  }
  error = std::string(what) + " must be a whole number, got '" + s + "'";
  return false;
}

bool scenario_whole(const std::string& s, const char* what, long long lo, long long hi, std::string& error) {
  long long v = 0;
  return scenario_whole(s, what, lo, hi, v, error);
}

bool scenario_is_comparison(const std::string& s) {
  return s == "<" || s == "<=" || s == "=" || s == ">=" || s == ">";
}

bool scenario_compare(float a, const std::string& op, float b) {
  // The tolerance grows with b but never drops below 0.0001: for b = 200 it is 0.02, so 199.99
  // passes `>= 200`.
  const float tol = 1e-4f * std::max(1.0f, std::fabs(b));
  if (op == "<") return a < b;
  if (op == "<=") return a <= b + tol;
  if (op == "=") return std::fabs(a - b) <= tol;
  if (op == ">=") return a >= b - tol;
  // Whatever is not one of the four above is treated as `>`, so op must have passed
  // scenario_is_comparison first.
  return a > b;
}

std::string scenario_format(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The pointer leads into the map, so it must not outlive the vocabulary. Null means the name is
// not registered.
const ScenarioWord* ScenarioVocabulary::verb(const std::string& name) const {
  auto it = verbs_.find(name);
  return it == verbs_.end() ? nullptr : &it->second;
}

const ScenarioWord* ScenarioVocabulary::expectation(const std::string& subject) const {
  auto it = expectations_.find(subject);
  return it == expectations_.end() ? nullptr : &it->second;
}

bool ScenarioParser::parse(const std::string& name, const std::string& source, const ScenarioVocabulary& words,
                           std::vector<ScenarioLine>& out, std::string& error) {
  std::istringstream in(source);
  std::string line;
  int number = 0;
  out.clear();
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the numbers in messages match the file.
    ++number;
    // load reads in binary, so a file with CRLF line ends still has the `\r` here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScenarioLine l;
    l.number = number;
    l.text = line;
    std::string why;
    if (line.find('\0') != std::string::npos) why = "a NUL byte in the line";
    else if (!split_words(line, l.words, why)) {}
    else if (l.words.empty()) continue;
    else if (check_line(l.words, words, why)) {
      out.push_back(std::move(l));
      continue;
    }
    // The first bad line ends the reading, and out is emptied so that no half-checked scenario can
    // be run.
    error = name + ":" + std::to_string(number) + ": " + why;
    out.clear();
    return false;
  }
  return true;
}

bool ScenarioParser::load(const std::string& path, const ScenarioVocabulary& words, std::vector<ScenarioLine>& out,
                          std::string& error) {
  // Only a regular file of a sane size: a folder reads as nothing, a FIFO blocks and a device
  // never ends.
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) return error = path + ": cannot be read", false;
  if (!std::filesystem::is_regular_file(st)) return error = path + ": cannot be read: not a regular file", false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return error = path + ": cannot be read", false;
  // Tested before the buffer is allocated; a file of exactly kMaxBytes is still read.
  if (size > kMaxBytes)
    return error = path + ": cannot be read: larger than " + std::to_string(kMaxBytes) + " bytes", false;
  // Binary mode keeps the byte count equal to file_size; translated line ends would make the read
  // look short below.
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = path + ": cannot be read", false;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(size));
  if (in.gcount() != static_cast<std::streamsize>(size) || in.bad())
    return error = path + ": cannot be read", false;
  if (!parse(path, text, words, out, error)) return false;
  // parse accepts a source with only blanks and comments; for a file it is an error, since such a
  // run would pass without doing anything.
  if (out.empty()) return error = path + ": has nothing to run", false;
  return true;
}

}  // namespace engine
