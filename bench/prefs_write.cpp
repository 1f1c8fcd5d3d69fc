// prefs_write: what one preference write costs the frame thread.
//
// The store (engine::PreferenceStore) is compared, in the same run and on the same disk, with a
// bare SQLite upsert as a plain program would do it: WAL, synchronous=NORMAL, one prepared
// statement, SQLite's default automatic checkpoint (every 1000 pages, inside the commit).
// Both write one integer key many thousands of times, enough for dozens of checkpoints, in
// alternating rounds on fresh files (which of the two goes first alternates too), and every
// write is timed on its own.
//
//   ratio drift_cash:  Money::DriftCash median / PreferenceStore::set_int median   (goal: at most 1.10)
//   ratio prefs_write: store median / bare median      (goal: at most 1.10)
//   ratio prefs_tail:  store 99.9th percentile / 16.6 ms, one frame at 60 Hz   (goal: at most 0.03)
//
// The median ratio is the median over rounds of each round's store median / bare median: the two
// halves of a round run a fraction of a second apart, so load from other programs on the machine
// mostly cancels out, where the ratio of the pooled medians moves by 20 % from run to run on a
// busy machine. The pooled figures are printed as well. The percentiles pool every round.
//
// The drift_cash comparison is the wallet's cost over the store's: Money::DriftCash (add 1 to the
// balance, write "Cash") on an engine whose preferences are a PreferenceStore file, against
// set_int("Cash", ...) on a store file of its own, the same number of writes in alternating rounds
// on fresh files, each call timed on its own. Its ratio is the median of the rounds' ratios too.
//
// Usage: prefs_write [writes per round, default 5000] [rounds, default 16]

#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/prefs/store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Latency {  // microseconds
  double p50, p99, p999, worst;
};

Latency summarize(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(us.size() - 1));
    return us[i];
  };
  return {at(0.5), at(0.99), at(0.999), us.back()};
}

void print_latency(const char* name, const Latency& l, std::size_t n) {
  std::printf("%-28s n=%-7zu median %8.2f us   p99 %8.2f us   p99.9 %9.2f us   worst %9.2f us\n", name,
              n, l.p50, l.p99, l.p999, l.worst);
}

double elapsed_us(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::micro>(b - a).count();
}

struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/prefs_write.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "bare sqlite: %s failed: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  std::exit(1);
}

// The reference: the same table and upsert as the store, with SQLite's defaults for checkpoints.
void bare_round(const std::string& path, int writes, std::vector<double>& out) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr),
        db, "open");
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                     "CREATE TABLE prefs(key TEXT NOT NULL PRIMARY KEY, type INTEGER NOT NULL, value)"
                     " WITHOUT ROWID;",
                     nullptr, nullptr, nullptr),
        db, "setup");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v3(db,
                           "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                           -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr),
        db, "prepare");
  const std::string key = "Cash";
  for (int i = 0; i < writes; ++i) {
    const auto t0 = Clock::now();
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 2, 0);
    sqlite3_bind_int(st, 3, i);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    const auto t1 = Clock::now();
    check(rc, db, "upsert");
    out.push_back(elapsed_us(t0, t1));
  }
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
}

// The timed thread stays on one core: a move between cores costs more than the differences we
// are after. The store's checkpoint thread must not inherit that, so the store is opened with
// every core allowed.
cpu_set_t g_all_cpus;
void pin_to_one_core() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

std::uintmax_t g_store_log_peak = 0;  // largest -wal file the store left after a round, bytes

// Opens a store with every core allowed (its checkpoint thread may run anywhere), then pins the
// timed thread back to the core it was on.
std::unique_ptr<engine::PreferenceStore> open_store(const std::string& path) {
  const int cpu = sched_getcpu();
  sched_setaffinity(0, sizeof g_all_cpus, &g_all_cpus);
  auto store = engine::PreferenceStore::open(path);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  if (!store->persistent()) {
    std::fprintf(stderr, "store: could not open %s\n", path.c_str());
    std::exit(1);
  }
  return store;
}

void store_round(const std::string& path, int writes, std::vector<double>& out) {
  auto store = open_store(path);
  for (int i = 0; i < writes; ++i) {
    const auto t0 = Clock::now();
    store->set_int("Cash", i);
    const auto t1 = Clock::now();
    out.push_back(elapsed_us(t0, t1));
  }
  if (store->get_int("Cash") != writes - 1) {
    std::fprintf(stderr, "store: lost a write\n");
    std::exit(1);
  }
  std::error_code ec;
  const auto log_size = std::filesystem::file_size(path + "-wal", ec);
  if (!ec) g_store_log_peak = std::max(g_store_log_peak, log_size);
}

// The wallet's drift payout: Money on an engine whose preferences are the store at `path`.
void drift_cash_round(const std::string& path, int writes, std::vector<double>& out) {
  auto store = open_store(path);
  {
    engine::Engine e;
    e.set_prefs(store.get());
    Money& money = e.create_object("CanvasVKT").add_component<Money>();
    money.Cash = 0;
    for (int i = 0; i < writes; ++i) {
      const auto t0 = Clock::now();
      money.DriftCash();
      const auto t1 = Clock::now();
      out.push_back(elapsed_us(t0, t1));
    }
    if (money.Cash != writes || store->get_int("Cash") != writes) {
      std::fprintf(stderr, "drift cash: the wallet holds %d and the store %d after %d payouts\n", money.Cash,
                   store->get_int("Cash"), writes);
      std::exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int writes = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 5000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 16;
  TempDir dir;
  engine::set_log_quiet(false);
  sched_getaffinity(0, sizeof g_all_cpus, &g_all_cpus);
  pin_to_one_core();

  // Ratio lines of the comparisons, printed together after every figure; the two prefs lines
  // close the output.
  std::vector<std::string> ratio_lines;
  std::string write_ratio, tail_ratio;
  char line[128];

  // ---- prefs_write: one integer write, store against a bare upsert ------------------------------
  {
    std::vector<double> bare, store, round_ratios;
    bare.reserve(static_cast<std::size_t>(writes * rounds));
    store.reserve(static_cast<std::size_t>(writes * rounds));
    for (int r = 0; r < rounds; ++r) {
      const std::string n = std::to_string(r);
      std::vector<double> b, s;
      if (r % 2 == 0) {
        bare_round(dir.path + "/bare" + n + ".db", writes, b);
        store_round(dir.path + "/store" + n + ".db", writes, s);
      } else {
        store_round(dir.path + "/store" + n + ".db", writes, s);
        bare_round(dir.path + "/bare" + n + ".db", writes, b);
      }
      bare.insert(bare.end(), b.begin(), b.end());
      store.insert(store.end(), s.begin(), s.end());
      round_ratios.push_back(summarize(s).p50 / summarize(b).p50);
    }
    const Latency b = summarize(bare), s = summarize(store);
    std::sort(round_ratios.begin(), round_ratios.end());
    const double median_ratio = round_ratios[round_ratios.size() / 2];
    std::printf("prefs_write: %d rounds of %d integer writes each, alternating\n", rounds, writes);
    print_latency("bare upsert (auto-checkpoint)", b, bare.size());
    print_latency("PreferenceStore::set_int", s, store.size());
    std::printf("store log file: at most %.1f MB after a round of %d writes\n",
                static_cast<double>(g_store_log_peak) / 1e6, writes);
    std::printf("median ratio: per round %.2f .. %.2f, median of rounds %.2f, pooled %.2f\n",
                round_ratios.front(), round_ratios.back(), median_ratio, s.p50 / b.p50);
    std::snprintf(line, sizeof line, "ratio prefs_write: %.2f", median_ratio);
    write_ratio = line;
    std::snprintf(line, sizeof line, "ratio prefs_tail: %.3f", s.p999 / 16600.0);
    tail_ratio = line;
  }

  // ==== further comparisons go here ==============================================================
  // Each section prints its own figures and pushes its "ratio NAME: X.XX" line onto ratio_lines.
  // ===============================================================================================

  // ---- drift_cash: the wallet's payout against the store's bare write ---------------------------
  {
    std::vector<double> bare, wallet, round_ratios;
    bare.reserve(static_cast<std::size_t>(writes * rounds));
    wallet.reserve(static_cast<std::size_t>(writes * rounds));
    for (int r = 0; r < rounds; ++r) {
      const std::string n = std::to_string(r);
      std::vector<double> b, w;
      if (r % 2 == 0) {
        store_round(dir.path + "/cash_store" + n + ".db", writes, b);
        drift_cash_round(dir.path + "/cash_wallet" + n + ".db", writes, w);
      } else {
        drift_cash_round(dir.path + "/cash_wallet" + n + ".db", writes, w);
        store_round(dir.path + "/cash_store" + n + ".db", writes, b);
      }
      bare.insert(bare.end(), b.begin(), b.end());
      wallet.insert(wallet.end(), w.begin(), w.end());
      round_ratios.push_back(summarize(w).p50 / summarize(b).p50);
    }
    const Latency b = summarize(bare), w = summarize(wallet);
    std::sort(round_ratios.begin(), round_ratios.end());
    const double median_ratio = round_ratios[round_ratios.size() / 2];
    std::printf("drift_cash: %d rounds of %d payouts each, alternating with as many bare store writes\n", rounds,
                writes);
    print_latency("PreferenceStore::set_int", b, bare.size());
    print_latency("Money::DriftCash", w, wallet.size());
    std::printf("median ratio: per round %.2f .. %.2f, median of rounds %.2f, pooled %.2f\n", round_ratios.front(),
                round_ratios.back(), median_ratio, w.p50 / b.p50);
    std::snprintf(line, sizeof line, "ratio drift_cash: %.2f", median_ratio);
    ratio_lines.push_back(line);
  }

  for (const auto& l : ratio_lines) std::printf("%s\n", l.c_str());
  std::printf("%s\n%s\n", write_ratio.c_str(), tail_ratio.c_str());
  return 0;
}
