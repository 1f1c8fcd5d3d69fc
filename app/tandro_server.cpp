// tandro-server: the dedicated room server. Listens on a UDP port, holds lobbies and rooms, and
// prints a status line every few seconds. SIGINT or SIGTERM ends it cleanly (status 0).

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/tandro/server.h"

namespace {

// The handler only stores this flag, as little else is allowed inside a signal handler. The main
// loop reads it between service calls, so a stop waits for the current call to return.
std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }

// The defaults are repeated here as plain text; change them together with ServerConfig and the
// initial values in main.
const char* kUsage =
    "usage: tandro-server [options]\n"
    "  --port N              UDP port (default 42420; 0 picks a free one)\n"
    "  --bind HOST           address to listen on (default 0.0.0.0)\n"
    "  --max-peers N         connections at once (default 256)\n"
    "  --max-rooms N         rooms at once (default 64)\n"
    "  --max-room-players N  cap on a room's size (default 16)\n"
    "  --max-objects N       networked objects per player (default 4)\n"
    "  --rate N              messages per second per peer (default 200; burst twice that)\n"
    "  --log-level L         error, info or debug (default info)\n"
    "  --status-seconds S    seconds between status lines (default 5; 0: none)\n"
    "  --seconds S           stop after S seconds (default: run until signalled)\n";

// Writes out only on success. Overflow needs no errno test: strtol then returns the largest or
// smallest long, which lies outside every range passed below.
bool parse_int(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!s[0] || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// User plus system time of the whole process since it began, so a load is the difference of two
// readings, and several busy threads can pass 100%.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  tandro::ServerConfig cfg;
  cfg.bind_host = "0.0.0.0";
  // Zero means no status lines and no time limit.
  long status_s = 5, run_s = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Every option but help takes a value, so this comes before the name is looked at.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "tandro-server: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    const char* v = argv[++i];
    long n = 0;
    bool ok = true;
    // The comma assigns even when parsing fails, leaving 0 in the config; the shared ok test below
    // exits before a server is built from it. The range makes the narrowing cast lossless.
    if (a == "--port") ok = parse_int(v, 0, 65535, n), cfg.port = static_cast<std::uint16_t>(n);
    else if (a == "--bind") cfg.bind_host = v;
    else if (a == "--max-peers") ok = parse_int(v, 1, 4000, n), cfg.max_peers = static_cast<int>(n);
    else if (a == "--max-rooms") ok = parse_int(v, 1, 100000, n), cfg.max_rooms = static_cast<int>(n);
    else if (a == "--max-room-players") ok = parse_int(v, 1, 16, n), cfg.max_room_players = static_cast<int>(n);
    else if (a == "--max-objects") ok = parse_int(v, 1, 1000, n), cfg.max_objects_per_player = static_cast<int>(n);
    else if (a == "--rate") {
      // The burst follows the rate: 300 gives a burst of 600.
      ok = parse_int(v, 1, 100000, n);
      cfg.messages_per_second = static_cast<double>(n);
      cfg.message_burst = 2.0 * static_cast<double>(n);
    } else if (a == "--status-seconds") ok = parse_int(v, 0, 3600, status_s);
    else if (a == "--seconds") ok = parse_int(v, 1, 1000000, run_s);
    else if (a == "--log-level") {
      // A std::string, because == on two char pointers would compare addresses.
      const std::string l = v;
      if (l == "error") cfg.log_level = tandro::LogLevel::Error;
      else if (l == "info") cfg.log_level = tandro::LogLevel::Info;
      else if (l == "debug") cfg.log_level = tandro::LogLevel::Debug;
      else ok = false;
    } else {
      std::fprintf(stderr, "tandro-server: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "tandro-server: bad value '%s' for %s\n", v, a.c_str());
      return 2;
    }
  }

  // Installed before the server starts, so a signal during startup makes the loop end at once
  // instead of killing the process.
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  tandro::Server server(cfg);
  std::string err;
  if (!server.start(err)) {
    std::fprintf(stderr, "tandro-server: %s\n", err.c_str());
    return 1;
  }
  std::fflush(stderr);

  using clock = std::chrono::steady_clock;
  const auto t0 = clock::now();
  auto last = t0;
  // Read after startup, so the first status line doesn't count its CPU time.
  double last_cpu = cpu_seconds();
  std::uint64_t last_in = 0, last_out = 0;
  while (!g_stop) {
    server.service(10);
    const auto now = clock::now();
    // Comes before the status test, so the end of the run wins when both are due: --seconds 10
    // with a status every 5 s prints one line, not two.
    if (run_s > 0 && now - t0 >= std::chrono::seconds(run_s)) break;
    // Rates divide by the time really elapsed, as a service call can overrun the interval: 1010
    // packets in 5.05 s are 200/s, not 202.
    const double dt = std::chrono::duration<double>(now - last).count();
    if (status_s > 0 && dt >= static_cast<double>(status_s)) {
      const tandro::ServerStats s = server.stats();
      const double cpu = cpu_seconds();
      std::printf("status: rooms %d, peers %d, in %.0f/s, out %.0f/s, cpu %.1f%%, dropped %llu\n", s.rooms, s.peers,
                  static_cast<double>(s.packets_in - last_in) / dt, static_cast<double>(s.packets_out - last_out) / dt,
                  100.0 * (cpu - last_cpu) / dt, static_cast<unsigned long long>(s.dropped_peers));
      // Output to a pipe or file is block buffered, so without this the lines would arrive late.
      std::fflush(stdout);
      // These four move together, since each rate is a difference from the last line. Starting
      // from now rather than from the due time avoids a run of catch-up lines after a stall.
      last = now;
      last_cpu = cpu;
      last_in = s.packets_in;
      last_out = s.packets_out;
    }
  }
  std::printf("tandro-server: stopping\n");
  return 0;
}
