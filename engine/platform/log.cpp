/*
 * Keeps log lines in one shared list and prints them as they arrive. Both logging calls go through
 * add, and one mutex guards the list and the quiet flag, so any thread may log or search.
 */
#include "engine/platform/log.h"

#include <cstdio>
#include <mutex>

namespace engine {

namespace {
std::mutex g_mutex;
std::vector<LogLine> g_lines;
bool g_quiet = false;
constexpr std::size_t kKeep = 10000;  // a long soak must not grow the log without bound

void add(LogLevel level, std::string_view text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // At 10000 lines the oldest 5000 go in one move, so the costly shift is rare; a search no longer
  // finds them.
  if (g_lines.size() >= kKeep) g_lines.erase(g_lines.begin(), g_lines.begin() + kKeep / 2);
  g_lines.push_back({level, std::string(text)});
  if (!g_quiet) {
    std::FILE* f = level == LogLevel::Error ? stderr : stdout;
    // A string_view need not end in a null, so the length is passed too.
    std::fprintf(f, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info]",
                 static_cast<int>(text.size()), text.data());
    std::fflush(f);
  }
}
}  // namespace

void log_info(std::string_view text) { add(LogLevel::Info, text); }
void log_error(std::string_view text) { add(LogLevel::Error, text); }

std::vector<LogLine> log_lines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

bool log_contains(std::string_view text, LogLevel level) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& l : g_lines)
    if (l.level == level && l.text == text) return true;
  return false;
}

bool log_contains(std::string_view text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& l : g_lines)
    if (l.text == text) return true;
  return false;
}

void clear_log() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

void set_log_quiet(bool quiet) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_quiet = quiet;
}

}  // namespace engine
