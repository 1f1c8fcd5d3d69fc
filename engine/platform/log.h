#pragma once
// The engine log: the game's fixed texts at information or error level. Every line is printed
// (information to stdout, errors to stderr, unless quiet) and kept in memory so that tests and
// scenarios can look for an exact text.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

void log_info(std::string_view text);
void log_error(std::string_view text);

// Lines logged since the last clear.
std::vector<LogLine> log_lines();
bool log_contains(std::string_view text, LogLevel level);
bool log_contains(std::string_view text);
void clear_log();
// Stops printing (tests print only on failure); lines are still kept.
void set_log_quiet(bool quiet);

}  // namespace engine
