// A drifting car pays DriftCash on every physics step, and every payout is written at once. Kill
// the game at a random moment: the reopened store must hold a balance the game reached, never a
// torn value and never one older than a payout it had already finished.
//
// The child runs a real engine on a real store file and, after each DriftCash returns, sends the
// new balance through a pipe. The parent kills it with SIGKILL and reads the store back.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/prefs/store.h"

namespace {

class ReportingDrifter : public engine::Behaviour {
 public:
  Money* wallet = nullptr;
  int fd = -1;
  void on_physics_step() override {
    wallet->DriftCash();
    const std::int32_t acknowledged = wallet->Cash;
    // 4 bytes: one atomic pipe write.
    if (write(fd, &acknowledged, sizeof acknowledged) != sizeof acknowledged) _exit(3);
  }
};

[[noreturn]] void run_child(const std::string& path, int fd) {
  engine::set_log_quiet(true);
  auto store = engine::PreferenceStore::open(path);
  engine::Engine e;
  e.set_prefs(store.get());
  Money& m = e.create_object("HUD").add_component<Money>();
  m.Cash = 0;
  e.frame(0.0f);  // the wallet starts and loads the balance of the previous run
  auto& d = e.create_object("Car").add_component<ReportingDrifter>();
  d.wallet = &m;
  d.fd = fd;
  for (;;) e.frame(e.time().fixed_delta_time);
}

// Reads one acknowledged balance; false at the end of the stream.
bool read_ack(int fd, std::int32_t& out) {
  std::size_t got = 0;
  char* p = reinterpret_cast<char*>(&out);
  while (got < sizeof out) {
    const ssize_t n = read(fd, p + got, sizeof out - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

TEST(MoneyCrash, AKilledDriftLeavesTheLastAcknowledgedBalanceOrTheOneInFlight) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("drivetown-money-crash-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "prefs.db").string();
  std::mt19937 rng(20240607u);  // fixed: a failure repeats
  std::int32_t previous = 0;

  for (int round = 0; round < 4; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      run_child(path, fds[1]);
    }
    close(fds[1]);
    // Let it pay between 50 and 3000 steps, then pull the plug without warning.
    const int wanted = std::uniform_int_distribution<int>(50, 3000)(rng);
    std::int32_t last = previous, value = 0;
    int seen = 0;
    bool first = true;
    while (seen < wanted && read_ack(fds[0], value)) {
      if (first) {
        // The run continues from the balance the previous run left in the store.
        EXPECT_EQ(value, previous + 1) << "round " << round;
        first = false;
      } else {
        EXPECT_EQ(value, last + 1);
      }
      last = value;
      ++seen;
    }
    ASSERT_EQ(seen, wanted) << "the child stopped early";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Whatever it acknowledged before dying counts as well.
    while (read_ack(fds[0], value)) last = value;
    close(fds[0]);

    engine::set_log_quiet(true);
    auto store = engine::PreferenceStore::open(path);
    ASSERT_TRUE(store->persistent());
    const std::int32_t kept = store->get_int("Cash", -1);
    // The step after the last acknowledgement may have reached the file before the kill.
    EXPECT_TRUE(kept == last || kept == last + 1)
        << "round " << round << ": stored " << kept << ", last acknowledged " << last;
    previous = kept;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
