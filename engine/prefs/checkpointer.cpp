#include "engine/prefs/checkpointer.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "engine/platform/log.h"

namespace engine {

int prefs_busy_wait(void*, int attempts) {
  using namespace std::chrono_literals;
  if (attempts < 400) {
    std::this_thread::sleep_for(50us);
    return 1;
  }
  if (attempts < 2400) {
    std::this_thread::sleep_for(1ms);
    return 1;
  }
  return 0;
}

namespace {
// The thread's own busy handler polls often, so that it takes the write lock within the
// writer's short pause; it gives up after about two seconds.
int checkpointer_busy_wait(void*, int attempts) {
  if (attempts >= 100000) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(20));
  return 1;
}

// Marks the span in which the thread wants the write lock.
struct WantLock {
  explicit WantLock(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_relaxed); }
  ~WantLock() { flag.store(false, std::memory_order_relaxed); }
  std::atomic<bool>& flag;
};
}  // namespace

WalCheckpointer::WalCheckpointer(sqlite3* db, std::string path)
    : db_(db), path_(std::move(path)) {
  sqlite3_busy_handler(db_, checkpointer_busy_wait, nullptr);
  thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  sqlite3_close_v2(db_);
}

void WalCheckpointer::log_grew(int pages) {
  latest_pages_.store(pages, std::memory_order_relaxed);
  if (pages < kSoftLimitPages || pending_.load(std::memory_order_relaxed)) return;
  request();
}

void WalCheckpointer::request() {
  pending_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_ = true;
  }
  wake_.notify_one();
}

void WalCheckpointer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return requested_ || stop_; });
    if (stop_) return;
    requested_ = false;
    lock.unlock();
    catch_up();
    // Cleared after the work, so that the commits made meanwhile don't queue another round.
    pending_.store(false, std::memory_order_relaxed);
    lock.lock();
  }
}

// Copies the log into the database until the log can start over from its beginning. Every frame
// stays in the log until it is in the database file and that file is synced, so no acknowledged
// write is ever at risk here.
//
// A passive pass copies the frames that were in the log when it began; frames committed during
// the pass (its file syncs take milliseconds) are left for the next one. How many arrived meanwhile
// tells the two kinds of load apart:
//  - a few: the game's own pace (a write per physics step at most). Another passive pass soon
//    lands between two writes and catches up; no write ever waits.
//  - many (kBurstPages or more): a burst of writes that no pass will catch. The thread then stops
//    copying (each pass syncs the disk under the writer's feet) and lets the log grow to
//    kHardLimitPages, or until the burst ends. At the limit it copies the bulk and takes a restart
//    checkpoint, which holds the writer back for the short remainder: a few slow writes every
//    few thousand, and a log that never passes ~kHardLimitPages.
void WalCheckpointer::catch_up() {
  using namespace std::chrono_literals;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int log_pages = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log_pages, &copied);
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
      report("checkpoint", rc);
      return;
    }
    if (rc == SQLITE_OK) {
      if (log_pages <= 0) return;  // the log was already rewound
      const int latest = latest_pages_.load(std::memory_order_relaxed);
      if (latest < log_pages) return;  // the writer rewound it meanwhile
      if (latest <= copied) {          // nothing committed during the pass
        rewind_log();
        return;
      }
      if (latest - copied >= kBurstPages || latest >= kHardLimitPages) {
        // A burst: wait for it to end or for the log to reach the hard limit.
        int seen = latest;
        for (;;) {
          if (stopping()) return;
          std::this_thread::sleep_for(2ms);
          const int now = latest_pages_.load(std::memory_order_relaxed);
          if (now < seen) return;  // rewound
          if (now >= kHardLimitPages) break;
          if (now == seen) break;  // the burst is over: a passive pass will catch up
          seen = now;
        }
        if (latest_pages_.load(std::memory_order_relaxed) >= kHardLimitPages) {
          sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
          rc = restart_checkpoint();
          if (rc == SQLITE_OK) {
            rewind_log();
          } else if ((rc & 0xff) != SQLITE_BUSY) {
            report("checkpoint", rc);
          }
          // Busy: the writer held on for the busy handler's two seconds; the next commit past
          // the soft limit asks again.
          return;
        }
        continue;
      }
    }
    // Busy (the writer was updating the log's index just then) or a few frames behind.
    if (stopping()) return;
    std::this_thread::sleep_for(2ms);
  }
}

bool WalCheckpointer::stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

int WalCheckpointer::restart_checkpoint() {
  WantLock want(wants_lock_);
  return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
}

bool WalCheckpointer::rewind_log() {
  WantLock want(wants_lock_);
  const std::string sql = "PRAGMA user_version = " + std::to_string(kPrefsSchemaVersion);
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    report("log rewind", rc);
    return false;
  }
  return true;
}

void WalCheckpointer::report(const char* what, int rc) {
  if (error_logged_.exchange(true)) return;
  log_error(std::string("Preferences: background ") + what + " of " + path_ + " failed (" +
            sqlite3_errstr(rc) + "); writes are kept in its log until the next try.");
}

}  // namespace engine
