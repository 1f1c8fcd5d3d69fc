#include "engine/prefs/checkpointer.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

#include "engine/platform/log.h"

namespace engine {

int prefs_busy_wait(void*, int attempts) {
  using namespace std::chrono_literals;
  if (attempts < 20) {
    std::this_thread::sleep_for(50us);
    return 1;
  }
  if (attempts < 2000) {
    std::this_thread::sleep_for(1ms);
    return 1;
  }
  return 0;
}

WalCheckpointer::WalCheckpointer(sqlite3* db, std::string path)
    : db_(db), path_(std::move(path)) {
  sqlite3_busy_handler(db_, prefs_busy_wait, nullptr);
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
// the pass (its file syncs take milliseconds) are left for the next one. How many were left
// tells the two kinds of load apart:
//  - a few: the game's own pace (a write per physics step at most). Another passive pass soon
//    lands between two writes and catches up; no write ever waits.
//  - many (kBurstPages or more): a burst of writes that no pass will catch. A restart checkpoint
//    then holds the writer back for the short remainder, so the log stays near kSoftLimitPages
//    instead of growing for as long as the burst lasts. kHardLimitPages bounds the log whatever
//    the pace.
void WalCheckpointer::catch_up() {
  using namespace std::chrono_literals;
  for (int attempt = 0; attempt < 500; ++attempt) {
    int log_pages = 0, copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log_pages, &copied);
    if (rc == SQLITE_OK) {
      if (log_pages <= 0) return;  // the log was already rewound
      if (copied == log_pages) {
        rewind_log();
        return;
      }
      if (log_pages - copied >= kBurstPages || log_pages >= kHardLimitPages) {
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_RESTART, &log_pages, &copied);
        if (rc == SQLITE_OK) rewind_log();
        // Busy: the writer held on for the busy handler's two seconds; the next commit past the
        // soft limit asks again.
        if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) report("checkpoint", rc);
        return;
      }
    } else if ((rc & 0xff) != SQLITE_BUSY) {  // busy: the writer was updating the log's index
      report("checkpoint", rc);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    std::this_thread::sleep_for(2ms);
  }
}

// Once every frame is in the database, the next commit starts the log over and syncs the log's
// new header (SQLite does that at synchronous=NORMAL so that an out-of-order write can't corrupt
// the database after a power cut). We make that commit here, a rewrite of the schema version,
// so the main thread's next write is a plain append again.
bool WalCheckpointer::rewind_log() {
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
