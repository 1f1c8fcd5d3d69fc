// The room server's cost of relaying a state, against a bare ENet relay of the same payload in
// the same run: rooms of 5, 30 states a second per player, 64-byte states, loopback.
//
// How it is counted. A server thread's CPU time on a busy machine swings with how the packets
// happen to bunch (a late wake-up relays several states for one round of system calls), so the
// headline does not come from free-running servers:
// - relay_cpu: both relays live in this thread, each with its own bots, and take the same
//   traffic state by state, taking turns (the order flips every state): a bot sends, its relay
//   is serviced once, the bot's room reads. The CPU time of those service calls alone
//   (CLOCK_THREAD_CPUTIME_ID around each) is summed per relay, so both handle one state per call
//   and whatever slows the machine falls on both alike. Five rounds; the headline is the median
//   of the rounds' ratios (of those where both sides delivered at least 99.5 % of the states).
// - relay_instructions (when valgrind is installed): the same traffic, unpaced, under callgrind,
//   counting the instructions executed inside each relay's service calls (user space; the
//   system calls' kernel work is not counted, and it is the same on both sides). This figure
//   does not depend on the machine's load at all.
// - Before both, one free-running round of each (the server on a thread of its own, as the game
//   runs it) gives the loopback latency median and p99 and the CPU share as the game would see
//   them; its CPU figures are shown but not used.
// Usage: relay [SECONDS] [BOTS]   (SECONDS per paced round, BOTS a side)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/tandro/load.h"

namespace {

constexpr std::uint64_t kCountedStates = 3000;

// Instructions inside one relay's service calls for kCountedStates states a side, or 0 when
// callgrind is not there or fails.
double callgrind_instructions(const std::string& self, int bots, const char* step, std::uint64_t& states) {
  char dir[] = "/tmp/relay-bench-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string out = std::string(dir) + "/callgrind.out";
  const std::string cmd = "valgrind --tool=callgrind --collect-atstart=no '--toggle-collect=*" + std::string(step) +
                          "*' --callgrind-out-file='" + out + "' '" + self + "' --count " +
                          std::to_string(kCountedStates) + " " + std::to_string(bots) + " 2>/dev/null";
  double total = 0;
  states = 0;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[256];
    unsigned long long b = 0, t = 0;
    while (std::fgets(line, sizeof line, p))
      if (std::sscanf(line, "counted states: bare %llu, tandro %llu", &b, &t) == 2)
        states = std::string(step).find("bare") != std::string::npos ? b : t;
    if (pclose(p) == 0) {
      if (FILE* f = std::fopen(out.c_str(), "r")) {
        while (std::fgets(line, sizeof line, f)) {
          unsigned long long v = 0;
          if (std::sscanf(line, "totals: %llu", &v) == 1) total = static_cast<double>(v);
        }
        std::fclose(f);
      }
    }
  }
  std::remove(out.c_str());
  rmdir(dir);
  return total;
}

bool have_valgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  // The child under callgrind: the same traffic, unpaced.
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
    tandro::PairOptions po;
    po.states = std::strtoull(argv[2], nullptr, 10);
    po.bots = std::atoi(argv[3]);
    const tandro::PairResult r = tandro::run_pair(po);
    std::printf("counted states: bare %llu, tandro %llu (delivered %llu and %llu of %llu)\n",
                static_cast<unsigned long long>(r.bare.sent),
                static_cast<unsigned long long>(r.tandro.sent), static_cast<unsigned long long>(r.bare.received),
                static_cast<unsigned long long>(r.tandro.received), static_cast<unsigned long long>(r.tandro.expected));
    return r.bare.connected == po.bots && r.tandro.connected == po.bots ? 0 : 1;
  }
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  const int bots = argc > 2 ? std::atoi(argv[2]) : 50;

  tandro::LoadOptions o;
  o.seconds = seconds;
  o.bots = bots;
  o.room_size = 5;
  o.hz = 30;
  o.payload = 64;
  auto show = [](const char* name, const tandro::LoadResult& r) {
    std::printf("free-running %-6s bots %d, states %llu, delivered %llu/%llu, server cpu %.1f%% of a core, %.2f us/state, "
                "latency median %.2f ms, p99 %.2f ms\n",
                name, r.connected, static_cast<unsigned long long>(r.sent), static_cast<unsigned long long>(r.received),
                static_cast<unsigned long long>(r.expected), 100 * r.server_core_share(), r.cpu_per_state_us(),
                r.latency_median_ms, r.latency_p99_ms);
  };
  o.bare = true;
  show("bare", tandro::run_load(o));
  o.bare = false;
  show("tandro", tandro::run_load(o));

  tandro::PairOptions po;
  po.bots = bots;
  po.seconds = seconds;
  // A round where ENet dropped more than a few unreliable sends on either side (its throttle
  // does when round trips swing) did less work on that side: shown, but not counted unless no
  // round is clean.
  std::vector<double> ratios, clean;
  auto whole = [](const tandro::PairSide& s) { return s.received * 1000 >= s.expected * 995; };
  for (int round = 0; round < 5; ++round) {
    const tandro::PairResult r = tandro::run_pair(po);
    const double b = r.bare.cpu_per_state_us(), t = r.tandro.cpu_per_state_us();
    std::printf("turns round %d: states %llu a side, delivered bare %llu/%llu tandro %llu/%llu, "
                "cpu per state bare %.2f us, tandro %.2f us, ratio %.3f\n",
                round + 1, static_cast<unsigned long long>(r.tandro.sent), static_cast<unsigned long long>(r.bare.received),
                static_cast<unsigned long long>(r.bare.expected), static_cast<unsigned long long>(r.tandro.received),
                static_cast<unsigned long long>(r.tandro.expected), b, t, b > 0 ? t / b : 0);
    if (b > 0 && t > 0 && r.bare.connected == bots && r.tandro.connected == bots) {
      ratios.push_back(t / b);
      if (whole(r.bare) && whole(r.tandro)) clean.push_back(t / b);
    }
  }
  if (!clean.empty()) ratios = clean;
  std::sort(ratios.begin(), ratios.end());
  std::printf("rounds counted: %zu\n", ratios.size());
  const double cpu_ratio = ratios.empty() ? 0 : ratios[ratios.size() / 2];

  if (have_valgrind()) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
      self[len] = 0;
      std::uint64_t nb = 0, nt = 0;
      const double ib = callgrind_instructions(self, bots, "relay_step_bare", nb);
      const double it = callgrind_instructions(self, bots, "relay_step_tandro", nt);
      if (ib > 0 && it > 0 && nb > 0 && nt > 0) {
        const double b = ib / static_cast<double>(nb), t = it / static_cast<double>(nt);
        std::printf("instructions per state (callgrind, %llu states a side): bare %.0f, tandro %.0f\n",
                    static_cast<unsigned long long>(nt), b, t);
        std::printf("ratio relay_instructions: %.2f\n", t / b);
      } else {
        std::printf("callgrind count failed\n");
      }
    }
  } else {
    std::printf("valgrind not installed: no instruction count\n");
  }
  std::printf("ratio relay_cpu: %.2f\n", cpu_ratio);
  return 0;
}
