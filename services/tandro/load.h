#pragma once
// Load on loopback: a server on a thread of its own (ours, or a bare ENet relay that forwards
// every packet to the other members of its group, the reference for what relaying costs at
// least) and bots in rooms that stream fixed-size states at a fixed rate. Used by bench/relay and
// tandro-load; never by tests.

#include <cstdint>
#include <vector>

namespace tandro {

struct LoadOptions {
  int bots = 25;
  int room_size = 5;
  double hz = 30.0;
  double seconds = 5.0;
  int payload = 64;        // bytes of each state
  bool bare = false;       // the bare ENet relay instead of the Tandro server
  double late_ms = 100.0;  // a state older than this on arrival counts as late
};

struct LoadResult {
  double wall_s = 0;
  double server_cpu_s = 0;          // CPU time of the server's thread
  std::uint64_t sent = 0;           // states the bots sent
  std::uint64_t expected = 0;       // deliveries: each state to the other members of its room
  std::uint64_t received = 0;
  std::uint64_t late = 0;
  double latency_median_ms = 0, latency_p99_ms = 0;
  int connected = 0;                // bots that got into a room
  double cpu_per_state_us() const { return sent ? 1e6 * server_cpu_s / static_cast<double>(sent) : 0; }
  double server_core_share() const { return wall_s > 0 ? server_cpu_s / wall_s : 0; }
  std::uint64_t lost() const { return expected > received ? expected - received : 0; }
};

LoadResult run_load(const LoadOptions& options);

}  // namespace tandro
