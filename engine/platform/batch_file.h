#pragma once
// BatchFile<Record>: a text file written on a thread of its own, for records that come every
// physics step (telemetry). The main thread only copies each record into the current batch; a
// full batch is handed to the file's thread, which turns it into text with the formatter and
// appends it. So recording costs the main thread a copy per record, not the formatting and the
// write.
//
//   BatchFile<Sample> f;
//   f.open("run.csv", "a,b\n", [](const Sample& s, std::string& out) { ... }, error);
//   f.append(sample);   // every step
//   f.close();          // writes what is left and waits for it (also done by the destructor)
//
// The formatter runs on the file's thread: it may read only the record it is given. Records are
// written in the order appended. A write that fails is reported once by failed() and the rest is
// dropped; the game goes on.

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

template <class Record> class BatchFile {
 public:
  using Format = std::function<void(const Record&, std::string&)>;
  static constexpr std::size_t kBatch = 256;

  BatchFile() = default;
  BatchFile(const BatchFile&) = delete;
  BatchFile& operator=(const BatchFile&) = delete;
  ~BatchFile() { close(); }

  bool open(const std::string& path, const std::string& header, Format format, std::string& error) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
      error = "can't write " + path;
      return false;
    }
    failed_ = std::fputs(header.c_str(), file_) < 0;
    format_ = std::move(format);
    current_.reserve(kBatch);
    done_ = false;
    thread_ = std::thread([this] { write_loop(); });
    return true;
  }

  bool is_open() const { return file_ != nullptr; }

  void append(const Record& r) {
    if (!file_) return;
    current_.push_back(r);
    if (current_.size() >= kBatch) hand_over();
  }

  // Writes every record appended so far, then closes the file.
  void close() {
    if (!file_) return;
    hand_over();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }

  // True once a write has failed (after close(), for every record).
  bool failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  void hand_over() {
    if (current_.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queued_.push_back(std::move(current_));
    }
    wake_.notify_one();
    current_ = {};
    current_.reserve(kBatch);
  }

  void write_loop() {
    std::string text;
    for (;;) {
      std::vector<std::vector<Record>> work;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_ || !queued_.empty(); });
        work.swap(queued_);
        if (work.empty() && done_) return;
      }
      for (const auto& batch : work) {
        text.clear();
        for (const Record& r : batch) format_(r, text);
        const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
        if (!ok) {
          std::lock_guard<std::mutex> lock(mutex_);
          failed_ = true;
        }
      }
    }
  }

  std::FILE* file_ = nullptr;
  Format format_;
  std::vector<Record> current_;                 // main thread only
  std::vector<std::vector<Record>> queued_;     // under mutex_
  bool done_ = false, failed_ = false;          // under mutex_ (failed_ written by both, locked)
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace engine
