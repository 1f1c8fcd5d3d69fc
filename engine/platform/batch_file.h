#pragma once
// BatchFile<Record>: a text file written on a thread of its own, for records that come every
// physics step (telemetry). The main thread copies each record into a ring made when the file is
// opened and, every `Block` records, hands the finished block to the file's thread, which turns
// the records into text with the formatter and appends them. So a record costs the main thread a
// copy and an index: no lock, no allocation, no formatting, no write and no system call.
//
//   BatchFile<Sample> f;
//   f.open("run.csv", "a,b\n", [](const Sample& s, std::string& out) { ... }, error);
//   f.append(sample);   // every step
//   f.close();          // writes what is left and waits for it (also done by the destructor)
//
// A producer that builds its record field by field can build it in the ring itself and skip the
// copy: fill `Record& r = f.begin_append()` and then call f.end_append() (nothing else in between).
//
// The formatter runs on the file's thread: it may read only the record it is given. Records are
// written in the order appended, every one of them: when the file's thread falls a whole ring
// behind (a disk slower than the steps), append() waits until it has written a block, and
// waits() counts how often it had to. A write that fails is reported by failed() and the rest is
// dropped; the game goes on.
//
// The ring is single-producer, single-consumer: `head_` is written by the main thread only (the
// records handed over, and the closing flag), `tail_` by the file's thread only (the records
// written). Handing a block over is one store. The file's thread looks for new blocks every kPoll
// by itself, so the main thread wakes it only when the ring is half full (a run far faster than
// real time: headless, benchmarks), when it is full, and at close().

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

template <class Record, std::size_t Capacity = 1024, std::size_t Block = 64> class BatchFile {
  static_assert(Block > 0 && (Block & (Block - 1)) == 0, "Block is a power of two");
  static_assert(Capacity >= 4 * Block && (Capacity & (Capacity - 1)) == 0,
                "Capacity is a power of two and holds at least four blocks");

 public:
  using Format = std::function<void(const Record&, std::string&)>;
  static constexpr std::size_t kCapacity = Capacity, kBlock = Block;
  // How often the file's thread looks for handed-over blocks by itself: well under the time the
  // game takes to fill half the ring (512 records at 50 steps a second: 10 s).
  static constexpr std::chrono::milliseconds kPoll{100};

  BatchFile() = default;
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  ~BatchFile() { close(); }

  // Creates or truncates the file and writes the header. False with the reason in error.
  bool open(const std::string& path, const std::string& header, Format format, std::string& error) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
      error = "can't write " + path;
      return false;
    }
    if (!ring_) ring_ = std::make_unique<Record[]>(Capacity);
    failed_.store(std::fputs(header.c_str(), file_) < 0);
    format_ = std::move(format);
    appended_ = written_seen_ = woken_at_ = 0;
    waits_.store(0, std::memory_order_relaxed);
    head_.store(0);
    tail_.store(0);
    closing_ = woken_ = false;
    thread_ = std::thread([this] { write_loop(); });
    return true;
  }

  bool is_open() const { return file_ != nullptr; }

  void append(const Record& r) {
    if (!file_) return;
    begin_append() = r;
    end_append();
  }

  // The ring's next record, for the caller to fill in place; end_append() makes it the next
  // record written. Only while is_open(); it still holds whatever was written there last.
  Record& begin_append() {
    assert(file_ && "begin_append() on a file that is not open");
    if (appended_ - written_seen_ == Capacity) wait_for_room();
    return ring_[appended_ & (Capacity - 1)];
  }
  void end_append() {
    if ((++appended_ & (Block - 1)) == 0) hand_over();
  }

  // Writes every record appended so far, then closes the file.
  void close() {
    if (!file_) return;
    head_.store(appended_ | kClosed, std::memory_order_release);
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (std::fclose(file_) != 0) failed_.store(true);
    file_ = nullptr;
  }

  // True once a write has failed (after close(), for every record).
  bool failed() const { return failed_.load(); }
  // How many times append() had to wait for the file's thread (any thread may ask).
  std::uint64_t waits() const { return waits_.load(std::memory_order_relaxed); }
  // Records appended since open().
  std::uint64_t appended() const { return appended_; }

 private:
  static constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;

  void hand_over() {
    head_.store(appended_, std::memory_order_release);
    if (appended_ - written_seen_ < Capacity / 2) return;
    written_seen_ = tail_.load(std::memory_order_acquire);
    // Half full: the file's thread has not looked for a while. Wake it, once a quarter ring.
    if (appended_ - written_seen_ >= Capacity / 2 && appended_ - woken_at_ >= Capacity / 4) {
      woken_at_ = appended_;
      wake_writer();
    }
  }

  void wait_for_room() {
    written_seen_ = tail_.load(std::memory_order_acquire);
    if (appended_ - written_seen_ < Capacity) return;
    waits_.fetch_add(1, std::memory_order_relaxed);
    wake_writer();
    do {
      tail_.wait(written_seen_, std::memory_order_acquire);
      written_seen_ = tail_.load(std::memory_order_acquire);
    } while (appended_ - written_seen_ == Capacity);
  }

  void wake_writer() {
    {
      std::lock_guard<std::mutex> lock(wake_mutex_);
      woken_ = true;
    }
    wake_.notify_one();
  }

  // The file's thread: writes what has been handed over a block at a time (so a waiting
  // append() goes on after the first), then sleeps until woken or kPoll has passed.
  void write_loop() {
    std::string text;
    std::uint64_t written = 0;
    for (;;) {
      const std::uint64_t head = head_.load(std::memory_order_acquire);
      const std::uint64_t handed = head & ~kClosed;
      if (handed == written) {
        if (head & kClosed) return;
        std::unique_lock<std::mutex> lock(wake_mutex_);
        wake_.wait_for(lock, kPoll, [this] { return closing_ || woken_; });
        woken_ = false;
        continue;
      }
      const std::uint64_t until = std::min(handed, (written / Block + 1) * Block);
      text.clear();
      for (std::uint64_t i = written; i < until; ++i) format_(ring_[i & (Capacity - 1)], text);
      if (!failed_.load(std::memory_order_relaxed) && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        failed_.store(true);
      written = until;
      tail_.store(written, std::memory_order_release);
      tail_.notify_one();
    }
  }

  std::FILE* file_ = nullptr;
  Format format_;
  std::unique_ptr<Record[]> ring_;
  // Main thread only: records appended, the file's thread's progress as last seen, and where it
  // was last woken.
  std::uint64_t appended_ = 0, written_seen_ = 0, woken_at_ = 0;
  std::atomic<bool> failed_{false};
  std::atomic<std::uint64_t> waits_{0};
  alignas(64) std::atomic<std::uint64_t> head_{0};  // handed over (| kClosed); main thread writes
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // written out; the file's thread writes
  std::mutex wake_mutex_;  // the file's thread sleeps on wake_ between looks
  std::condition_variable wake_;
  bool closing_ = false, woken_ = false;  // under wake_mutex_
  std::thread thread_;
};

}  // namespace engine
