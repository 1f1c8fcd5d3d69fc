#pragma once
// What every soak checks the same way: that a state stays finite, that errors stay out of the log,
// and that memory does not grow once the first minute is over; and how a soak says what went
// wrong. Each soak keeps one SoakChecks, calls errors() in its check every game second and
// memory() as the game clock moves, and returns finish() from main.

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/math.h"
#include "engine/platform/log.h"

namespace soak {

inline bool finite(const engine::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The process's peak resident memory, KB.
inline long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct SoakChecks {
  const char* name;                // "traffic_soak": the prefix of every line
  double growth_limit_mb = 64;     // allowed growth of the peak after the first minute
  int errors_seen = 0;
  long rss_after_warmup_kb = 0;    // 0 until the first minute is over

  // Says what failed and when; false, for `return fail(...)` in a check.
  bool fail(double t, const std::string& what) const {
    std::printf("%s: at %.1f s of game time: %s\n", name, t, what.c_str());
    return false;
  }
  // Counts and prints the error lines logged since the last call, and forgets the log.
  void errors(double t) {
    for (const engine::LogLine& l : engine::log_lines())
      if (l.level == engine::LogLevel::Error) {
        ++errors_seen;
        std::printf("%s: error logged at %.1f s: %s\n", name, t, l.text.c_str());
      }
    engine::clear_log();
  }
  // Takes the reference peak once the game clock is past the first minute.
  void memory(double t) {
    if (!rss_after_warmup_kb && t > 60) rss_after_warmup_kb = peak_rss_kb();
  }
  // The memory line, then the verdict: 0 when the run went well, 1 after a failed check, memory
  // growth or logged errors.
  int finish(bool ok) const {
    const long rss = peak_rss_kb();
    std::printf("  peak memory %.1f MB after the first minute, %.1f MB at the end; %d errors logged\n",
                rss_after_warmup_kb / 1024.0, rss / 1024.0, errors_seen);
    if (!ok) return 1;
    if (rss_after_warmup_kb && rss - rss_after_warmup_kb > growth_limit_mb * 1024) {
      std::printf("%s: memory grew by %.1f MB after the first minute\n", name, (rss - rss_after_warmup_kb) / 1024.0);
      return 1;
    }
    if (errors_seen) return 1;
    std::printf("%s: passed\n", name);
    return 0;
  }
};

}  // namespace soak
