// tandro-load: bots on loopback in rooms of 5, each streaming states at 30 Hz to a Tandro server
// on a thread of this process, for a bounded time. Prints the server's CPU, and the late and lost
// states. Usage: tandro-load [--bots N] [--seconds S] [--hz H] [--room R] [--payload B]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "services/tandro/load.h"

int main(int argc, char** argv) {
  tandro::LoadOptions o;
  o.bots = 200;
  o.seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const double v = std::atof(argv[i + 1]);
    if (a == "--bots" && v >= 1 && v <= 2000) o.bots = static_cast<int>(v);
    else if (a == "--seconds" && v > 0 && v <= 600) o.seconds = v;
    else if (a == "--hz" && v > 0 && v <= 120) o.hz = v;
    else if (a == "--room" && v >= 2 && v <= 16) o.room_size = static_cast<int>(v);
    else if (a == "--payload" && v >= 8 && v <= 256) o.payload = static_cast<int>(v);
    else {
      std::fprintf(stderr, "tandro-load: bad option %s %s\n", argv[i], argv[i + 1]);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: tandro-load [--bots N] [--seconds S] [--hz H] [--room R] [--payload B]\n");
    return 2;
  }
  const tandro::LoadResult r = tandro::run_load(o);
  std::printf("bots %d/%d in rooms of %d, %.0f Hz, %d-byte states, %.1f s\n", r.connected, o.bots, o.room_size, o.hz,
              o.payload, r.wall_s);
  std::printf("server cpu: %.1f%% of one core (%.3f s), %.2f us per state\n", 100 * r.server_core_share(),
              r.server_cpu_s, r.cpu_per_state_us());
  std::printf("states sent %llu, deliveries %llu of %llu, lost %llu, late (> %.0f ms) %llu\n",
              static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.received),
              static_cast<unsigned long long>(r.expected), static_cast<unsigned long long>(r.lost()), o.late_ms,
              static_cast<unsigned long long>(r.late));
  std::printf("latency median %.2f ms, p99 %.2f ms\n", r.latency_median_ms, r.latency_p99_ms);
  return r.connected == o.bots ? 0 : 1;
}
