#pragma once
// WalCheckpointer: the preference store's background thread. It owns a second connection to the
// database and copies the write-ahead log into the database file ("checkpoints") whenever the log
// passes kSoftLimitPages, so that writes on the main thread never wait for the file syncs that a
// checkpoint does.
//
// Why not SQLite's own automatic checkpoint: it runs inside the commit that crosses the limit, on
// the writer's thread, and syncs the log and the database there: a write that usually takes
// 15 microseconds then takes several milliseconds.
//
// How the log stays bounded: a passive checkpoint never blocks the writer, but the log only
// rewinds to its start once every frame has been copied. At the game's pace (a few writes a
// second, a few dozen while drifting) a passive pass soon finds a gap between writes and catches
// up. Only a burst of thousands of writes a second, which no passive pass can catch, makes the
// thread take a checkpoint that holds the writer back for the short rest of the copy (see
// catch_up). Rewinding the log also syncs its header; the thread does that too, with one tiny
// write of its own, so the main thread doesn't.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

// The busy handler of the writer's connection: polls every 50 us for the first 20 ms (the other
// side holds the lock for one small write or the rest of a checkpoint), then every millisecond,
// and gives up after about two seconds (the write then fails and is logged).
int prefs_busy_wait(void* unused, int attempts);

// The store's schema version (PRAGMA user_version).
inline constexpr int kPrefsSchemaVersion = 1;

class WalCheckpointer {
 public:
  // Measured: a commit gets slower as the log gets longer (a 32 MB log costs ~15 % per write over a
  // 4 MB one, the log's pages fall out of the CPU caches), so the limits are kept low.
  static constexpr int kSoftLimitPages = 500;   // ~2 MB of log: start a background checkpoint
  static constexpr int kHardLimitPages = 2000;  // ~16 MB: make the writer wait for the rest
  static constexpr int kBurstPages = 64;        // left behind by one pass: writes come in a burst

  // Takes ownership of `db`, a connection of its own to the store's database (WAL mode).
  WalCheckpointer(sqlite3* db, std::string path);
  // Stops the thread (finishing a checkpoint in progress) and closes the connection.
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Called by the writer after each commit with the log's length in pages. Cheap: it only wakes
  // the thread when the log has passed the soft limit.
  void log_grew(int pages);
  // Checkpoint soon whatever the log's length (a quiet moment).
  void request();
  // True while the thread waits for the write lock (to finish a checkpoint or rewind the log).
  // SQLite's locks are polled, not queued: a writer that commits back to back would starve the
  // thread, so the writer steps aside for a moment before its next commit (see kYieldMicros).
  bool wants_write_lock() const { return wants_lock_.load(std::memory_order_relaxed); }
  static constexpr int kYieldMicros = 200;

 private:
  void run();
  void catch_up();
  bool rewind_log();
  int restart_checkpoint();
  bool stopping();
  void report(const char* what, int rc);

  sqlite3* db_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;              // guarded by mutex_
  bool stop_ = false;                   // guarded by mutex_
  std::atomic<bool> pending_{false};    // a request is on its way: the writer need not lock
  std::atomic<bool> error_logged_{false};
  std::atomic<bool> wants_lock_{false};
  std::atomic<int> latest_pages_{0};    // the log's length after the writer's last commit
  std::thread thread_;
};

}  // namespace engine
