// BatchFile: every record reaches the file, in order, however many times the ring turns and
// whether or not its writer keeps up; a failed write is reported, not hidden.
#include "engine/platform/batch_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A small ring (8 records, blocks of 2), so a few dozen records turn it many times.
using SmallFile = engine::BatchFile<int, 8, 2>;

std::string temp_path(const char* name) { return "/tmp/dt-batch-" + std::to_string(getpid()) + "-" + name; }

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void number(const int& r, std::string& out) { out += std::to_string(r) + "\n"; }

// The header, then 0 .. n-1 one a line.
void expect_numbers(const std::string& path, int n) {
  const auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n) + 1);
  EXPECT_EQ(lines[0], "n");
  for (int i = 0; i < n; ++i) ASSERT_EQ(lines[static_cast<std::size_t>(i) + 1], std::to_string(i)) << "line " << i + 1;
}

TEST(BatchFile, EveryRecordArrivesInOrderAndAReopenedFileStartsAfresh) {
  const std::string path = temp_path("order.csv");
  SmallFile f;
  std::string error;
  // 101: the ring turns a dozen times and the last block is a partial one, written by close().
  for (const int n : {101, 3}) {
    ASSERT_TRUE(f.open(path, "n\n", number, error)) << error;
    for (int i = 0; i < n; ++i) f.append(i);
    f.close();
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.appended(), static_cast<std::uint64_t>(n));
    expect_numbers(path, n);
  }
  std::remove(path.c_str());
}

TEST(BatchFile, AFullRingWaitsForTheWriterAndLosesNothing) {
  const std::string path = temp_path("full.csv");
  SmallFile f;
  std::string error;
  // The writer holds its first block until the appender has found the ring full: the appender
  // must wait there (not overwrite unwritten records, not drop them) and go on once it drains.
  // (An appender that never waits finishes instead, and the file shows what it did.)
  bool held = false;
  std::atomic<bool> appended_all{false};
  auto slow = [&](const int& r, std::string& out) {
    if (!held) {
      while (f.waits() == 0 && !appended_all) std::this_thread::yield();
      held = true;
    }
    number(r, out);
  };
  ASSERT_TRUE(f.open(path, "n\n", slow, error)) << error;
  const int n = static_cast<int>(SmallFile::kCapacity) * 3 + 1;
  for (int i = 0; i < n; ++i) f.append(i);
  appended_all = true;
  f.close();
  EXPECT_GE(f.waits(), 1u);
  expect_numbers(path, n);
  std::remove(path.c_str());
}

TEST(BatchFile, AFileThatCannotBeMadeOrWrittenSaysSo) {
  SmallFile f;
  std::string error;
  EXPECT_FALSE(f.open("/nonexistent-dir/x.csv", "n\n", number, error));
  EXPECT_EQ(error, "can't write /nonexistent-dir/x.csv");
  f.append(1);  // a file that is not open takes nothing and does not crash
  EXPECT_EQ(f.appended(), 0u);

  // /dev/full takes the open and refuses every byte: the failure shows once the data is out.
  ASSERT_TRUE(f.open("/dev/full", "n\n", number, error));
  for (int i = 0; i < 5000; ++i) f.append(i);  // more than stdio buffers, never blocks
  f.close();
  EXPECT_TRUE(f.failed());
}

}  // namespace
