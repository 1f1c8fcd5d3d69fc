// The room server's cost of relaying a state, against a bare ENet relay of the same payload in
// the same run: rooms of 5, 30 states a second per player, 64-byte states, loopback. The figure
// is the server thread's CPU time per state received; the ratio is ours over the bare relay's.
// Usage: relay [SECONDS] [BOTS]

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "services/tandro/load.h"

int main(int argc, char** argv) {
  tandro::LoadOptions o;
  o.seconds = argc > 1 ? std::atof(argv[1]) : 6.0;
  o.bots = argc > 2 ? std::atoi(argv[2]) : 50;
  o.room_size = 5;
  o.hz = 30;
  o.payload = 64;
  auto show = [](const char* name, const tandro::LoadResult& r) {
    std::printf("%-6s bots %d, states %llu, delivered %llu/%llu, server cpu %.3f s (%.1f%% of a core), %.2f us/state, "
                "latency median %.2f ms, p99 %.2f ms\n",
                name, r.connected, static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.received),
                static_cast<unsigned long long>(r.expected), r.server_cpu_s, 100 * r.server_core_share(),
                r.cpu_per_state_us(), r.latency_median_ms, r.latency_p99_ms);
  };
  // Three runs of each, alternating, and the least cost of each side: a busy moment of the machine
  // only ever adds time, and alternating keeps it from falling on one side only.
  double ours = 1e30, bare = 1e30;
  for (int round = 0; round < 3; ++round) {
    o.bare = true;
    const tandro::LoadResult b = tandro::run_load(o);
    o.bare = false;
    const tandro::LoadResult t = tandro::run_load(o);
    show("bare", b);
    show("tandro", t);
    bare = std::min(bare, b.cpu_per_state_us());
    ours = std::min(ours, t.cpu_per_state_us());
  }
  std::printf("least per state: tandro %.2f us, bare %.2f us\n", ours, bare);
  const double ratio = bare > 0 ? ours / bare : 0;
  std::printf("ratio relay_cpu: %.2f\n", ratio);
  return 0;
}
