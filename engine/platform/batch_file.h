#pragma once
// BatchFile<Record>: a text file written on a thread of its own, for records that come every
// physics step (telemetry). The main thread copies each record into a ring made when the file is
// opened and, every `Block` records, hands the finished block to the file's thread, which turns
// the records into text with the formatter and appends them. So a record costs the main thread a
// copy and an index: no lock, no allocation, no formatting and no write.
//
//   BatchFile<Sample> f;
//   f.open("run.csv", "a,b\n", [](const Sample& s, std::string& out) { ... }, error);
//   f.append(sample);   // every step
//   f.close();          // writes what is left and waits for it (also done by the destructor)
//
// The formatter runs on the file's thread: it may read only the record it is given. Records are
// written in the order appended, every one of them: when the file's thread falls `Capacity`
// records behind (a slow disk), append() waits for it to free a block, and waits() counts how
// often it had to. A write that fails is reported by failed() and the rest is dropped; the game
// goes on.
//
// The ring is single-producer, single-consumer: `head_` is written by the main thread only (the
// records handed over, and the closing flag), `tail_` by the file's thread only (the records
// written). Each side sleeps on the other's index with std::atomic::wait, so neither spins, and a
// notify with nobody waiting costs no system call.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace engine {

template <class Record, std::size_t Capacity = 1024, std::size_t Block = 64> class BatchFile {
  static_assert(Block > 0 && (Block & (Block - 1)) == 0, "Block is a power of two");
  static_assert(Capacity >= 2 * Block && Capacity % Block == 0 && (Capacity & (Capacity - 1)) == 0,
                "Capacity is a power of two and holds at least two blocks");

 public:
  using Format = std::function<void(const Record&, std::string&)>;
  static constexpr std::size_t kCapacity = Capacity, kBlock = Block;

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
    appended_ = 0;
    room_until_ = Capacity;
    waits_.store(0, std::memory_order_relaxed);
    head_.store(0);
    tail_.store(0);
    thread_ = std::thread([this] { write_loop(); });
    return true;
  }

  bool is_open() const { return file_ != nullptr; }

  void append(const Record& r) {
    if (!file_) return;
    if (appended_ == room_until_) wait_for_room();
    ring_[appended_ & (Capacity - 1)] = r;
    if ((++appended_ & (Block - 1)) == 0) hand_over();
  }

  // Writes every record appended so far, then closes the file.
  void close() {
    if (!file_) return;
    head_.store(appended_ | kClosed, std::memory_order_release);
    head_.notify_one();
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
    head_.notify_one();
  }

  void wait_for_room() {
    std::uint64_t written = tail_.load(std::memory_order_acquire);
    if (appended_ - written == Capacity) {
      waits_.fetch_add(1, std::memory_order_relaxed);
      do {
        tail_.wait(written, std::memory_order_acquire);
        written = tail_.load(std::memory_order_acquire);
      } while (appended_ - written == Capacity);
    }
    room_until_ = written + Capacity;
  }

  void write_loop() {
    std::string text;
    std::uint64_t written = 0;
    for (;;) {
      const std::uint64_t head = head_.load(std::memory_order_acquire);
      const std::uint64_t handed = head & ~kClosed;
      if (handed == written) {
        if (head & kClosed) return;
        head_.wait(head, std::memory_order_acquire);
        continue;
      }
      text.clear();
      for (std::uint64_t i = written; i < handed; ++i) format_(ring_[i & (Capacity - 1)], text);
      if (!failed_.load(std::memory_order_relaxed) && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        failed_.store(true);
      written = handed;
      tail_.store(written, std::memory_order_release);
      tail_.notify_one();
    }
  }

  std::FILE* file_ = nullptr;
  Format format_;
  std::unique_ptr<Record[]> ring_;
  std::uint64_t appended_ = 0, room_until_ = 0;  // main thread only
  std::atomic<bool> failed_{false};
  std::atomic<std::uint64_t> waits_{0};
  alignas(64) std::atomic<std::uint64_t> head_{0};  // handed over (| kClosed); main thread writes
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // written out; the file's thread writes
  std::thread thread_;
};

}  // namespace engine
