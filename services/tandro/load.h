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

// Both relays at once, in the calling thread, fed the same traffic state by state: bot i of the
// bare side sends, the bare relay is serviced, its room polls; then the same for bot i of the
// Tandro side (the order flips every state). Each relay is serviced only right after a state
// was sent to it, so both handle one state per service call whatever the machine's load, and
// the CPU time of exactly those calls is what is counted (the calls are relay_step_bare and
// relay_step_tandro, for a profiler's filter).
struct PairOptions {
  int bots = 50;             // a side
  int room_size = 5;
  double hz = 30.0;
  int payload = 64;
  double seconds = 4.0;      // paced: each bot sends at hz in real time for this long
  std::uint64_t states = 0;  // unpaced instead: this many states a side, back to back
};

struct PairSide {
  int connected = 0;
  std::uint64_t sent = 0, expected = 0, received = 0;
  double server_cpu_s = 0;  // CPU time of this relay's service calls
  double latency_median_ms = 0, latency_p99_ms = 0;
  double cpu_per_state_us() const { return sent ? 1e6 * server_cpu_s / static_cast<double>(sent) : 0; }
};

struct PairResult {
  PairSide bare, tandro;
};

PairResult run_pair(const PairOptions& options);

}  // namespace tandro
