// PreferenceStore: typed entries that survive reopening, bad files, unwritable paths, a full
// disk and a killed process.

#include "engine/prefs/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>  // only to build files of another program's making
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/log.h"
#include "engine/prefs/checkpointer.h"

namespace fs = std::filesystem;
using engine::PreferenceStore;

namespace {

std::string read_file(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> error_lines() {
  std::vector<std::string> out;
  for (const auto& l : engine::log_lines())
    if (l.level == engine::LogLevel::Error) out.push_back(l.text);
  return out;
}

// Files in the folder whose name starts with `prefix`.
std::vector<std::string> files_starting(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/prefs_test.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir_ = buf.data();
    path_ = dir_ + "/prefs.db";
    engine::set_log_quiet(true);
    engine::clear_log();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs `check` on the store as written, then again on a fresh open of the same file.
  void check_live_and_reopened(const std::function<void(PreferenceStore&)>& write,
                               const std::function<void(PreferenceStore&)>& check) {
    {
      auto s = PreferenceStore::open(path_);
      ASSERT_TRUE(s->persistent());
      write(*s);
      SCOPED_TRACE("live store");
      check(*s);
    }
    auto s = PreferenceStore::open(path_);
    SCOPED_TRACE("reopened store");
    check(*s);
    EXPECT_TRUE(error_lines().empty()) << error_lines().front();
  }

  std::string dir_;
  std::string path_;
};

// --- typed entries --------------------------------------------------------------------------------

TEST_F(PreferenceStoreTest, ReadsAreTypedAndAbsentOrMistypedEntriesGiveTheDefault) {
  auto write = [](PreferenceStore& s) {
    s.set_int("Cash", 12000);
    s.set_float("Car_FrontCamber", -2.5f);
    s.set_string("LicensePlate", "DT-2024");
    // Rewriting a key with another type replaces the entry.
    s.set_int("retyped", 7);
    s.set_string("retyped", "now a text");
    s.set_string("retyped_back", "text first");
    s.set_float("retyped_back", 0.25f);
  };
  struct Case {
    const char* key;
    char read;  // 'i', 'f' or 's'
    std::int32_t int_def;
    float float_def;
    const char* string_def;
    std::int32_t want_int;
    float want_float;
    const char* want_string;
  };
  const Case cases[] = {
      // key               read  defaults             expected
      {"Cash",             'i', 0,  0.0f, "",  12000, 0.0f, ""},
      {"Cash",             'i', 5,  0.0f, "",  12000, 0.0f, ""},    // a present entry ignores the default
      {"Cash",             'f', 0, 9.5f, "",  0, 9.5f, ""},         // integer read as float: default
      {"Cash",             's', 0,  0.0f, "d", 0, 0.0f, "d"},
      {"Car_FrontCamber",  'f', 0,  1.0f, "",  0, -2.5f, ""},
      {"Car_FrontCamber",  'i', 3,  0.0f, "",  3, 0.0f, ""},
      {"LicensePlate",     's', 0,  0.0f, "",  0, 0.0f, "DT-2024"},
      {"LicensePlate",     'i', -1, 0.0f, "",  -1, 0.0f, ""},
      {"absent",           'i', 0,  0.0f, "",  0, 0.0f, ""},
      {"absent",           'i', 250, 0.0f, "", 250, 0.0f, ""},
      {"absent",           'f', 0,  0.05f, "", 0, 0.05f, ""},
      {"absent",           's', 0,  0.0f, "",  0, 0.0f, ""},
      {"absent",           's', 0,  0.0f, "x", 0, 0.0f, "x"},
      {"retyped",          'i', 0,  0.0f, "",  0, 0.0f, ""},
      {"retyped",          's', 0,  0.0f, "",  0, 0.0f, "now a text"},
      {"retyped_back",     's', 0,  0.0f, "",  0, 0.0f, ""},
      {"retyped_back",     'f', 0,  0.0f, "",  0, 0.25f, ""},
  };
  check_live_and_reopened(write, [&](PreferenceStore& s) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.key) + " read as " + c.read);
      if (c.read == 'i') { EXPECT_EQ(s.get_int(c.key, c.int_def), c.want_int); }
      if (c.read == 'f') { EXPECT_EQ(s.get_float(c.key, c.float_def), c.want_float); }
      if (c.read == 's') { EXPECT_EQ(s.get_string(c.key, c.string_def), c.want_string); }
    }
    // The one-argument forms default to 0, 0.0 and "".
    EXPECT_EQ(s.get_int("absent"), 0);
    EXPECT_EQ(s.get_float("absent"), 0.0f);
    EXPECT_EQ(s.get_string("absent"), "");
  });
}

TEST_F(PreferenceStoreTest, NumbersRoundTripBitForBit) {
  const std::int32_t ints[] = {std::numeric_limits<std::int32_t>::min(), -2147483647, -12000, -1, 0, 1,
                               std::numeric_limits<std::int32_t>::max()};
  const float floats[] = {0.0f, -0.0f, 0.1f, 1.0f / 3.0f, -2.5f, 1e-45f /* smallest subnormal */,
                          std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 16777217.0f, 3.0f};
  auto write = [&](PreferenceStore& s) {
    for (std::size_t i = 0; i < std::size(ints); ++i) s.set_int("i" + std::to_string(i), ints[i]);
    for (std::size_t i = 0; i < std::size(floats); ++i) s.set_float("f" + std::to_string(i), floats[i]);
    s.set_float("nan", std::numeric_limits<float>::quiet_NaN());
  };
  check_live_and_reopened(write, [&](PreferenceStore& s) {
    for (std::size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(s.get_int("i" + std::to_string(i), 99), ints[i]);
    for (std::size_t i = 0; i < std::size(floats); ++i)
      EXPECT_EQ(bits(s.get_float("f" + std::to_string(i), 99.0f)), bits(floats[i])) << floats[i];
    EXPECT_TRUE(std::isnan(s.get_float("nan", 1.0f)));
  });
}

TEST_F(PreferenceStoreTest, KeysAndTextsKeepEveryByte) {
  std::string all_bytes;
  for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
  const std::pair<std::string, std::string> entries[] = {
      {"quotes", "it's \"quoted\"; DROP TABLE prefs; --"},
      {"unicode", "Ünïcødé 🚗 ナンバー"},
      {"all bytes but NUL", all_bytes},
      {"not utf-8", std::string("\xff\xfe\xc3\x28", 4)},
      {"empty text", ""},
      {"long", std::string(200000, 'x')},
      {"", "the empty key"},
      {"'); DELETE FROM prefs; --", "a key that looks like SQL"},
      {std::string("nul\0inside", 10), "a key with a NUL"},
      {"nul", "a prefix of the key above"},
      {"🚗", "a unicode key"},
  };
  check_live_and_reopened(
      [&](PreferenceStore& s) {
        for (const auto& [k, v] : entries) s.set_string(k, v);
      },
      [&](PreferenceStore& s) {
        for (const auto& [k, v] : entries) EXPECT_EQ(s.get_string(k, "default"), v) << k;
      });
}

TEST_F(PreferenceStoreTest, KeysAreCaseSensitive) {
  check_live_and_reopened(
      [](PreferenceStore& s) {
        s.set_int("Cash", 1);
        s.set_int("cash", 2);
        s.set_int("CASH", 3);
      },
      [](PreferenceStore& s) {
        EXPECT_EQ(s.get_int("Cash"), 1);
        EXPECT_EQ(s.get_int("cash"), 2);
        EXPECT_EQ(s.get_int("CASH"), 3);
        EXPECT_EQ(s.get_int("cAsh", -1), -1);
      });
}

TEST_F(PreferenceStoreTest, ReopenKeepsTheLastValueOfEveryEntry) {
  // The game's shape: a hundred keys, some written many times (the drift payout writes "Cash"
  // every physics step), enough writes that background checkpoints run meanwhile.
  check_live_and_reopened(
      [](PreferenceStore& s) {
        for (int n = 1; n <= 30; ++n) s.set_int("coin" + std::to_string(n), 1);
        for (int n = 1; n <= 15; ++n) s.set_int("vehicle" + std::to_string(n) + "color", n % 9);
        for (int cash = 0; cash <= 3000; ++cash) s.set_int("Cash", cash * 10 - 500);
        s.idle();
        s.set_string("LicensePlate", "B 123");
      },
      [](PreferenceStore& s) {
        for (int n = 1; n <= 30; ++n) EXPECT_EQ(s.get_int("coin" + std::to_string(n)), 1);
        for (int n = 1; n <= 15; ++n) EXPECT_EQ(s.get_int("vehicle" + std::to_string(n) + "color"), n % 9);
        EXPECT_EQ(s.get_int("Cash"), 29500);
        EXPECT_EQ(s.get_string("LicensePlate"), "B 123");
      });
}

// --- bad files --------------------------------------------------------------------------------

// A good store file with enough entries to span many pages.
void make_big_store(const std::string& path) {
  auto s = PreferenceStore::open(path);
  for (int i = 0; i < 400; ++i) s->set_string("key" + std::to_string(i), std::string(300, 'a' + i % 26));
}

void make_foreign_db(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(PreferenceStoreTest, UnreadableFileIsMovedAsideAndDefaultsServed) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"garbage bytes",
       [](const std::string& p) {
         std::string junk;
         for (int i = 0; i < 10000; ++i) junk += static_cast<char>((i * 7919) % 251);
         write_file(p, junk);
         write_file(p + "-wal", "a log that belongs to the garbage");
       }},
      {"text file", [](const std::string& p) { write_file(p, "Cash=100\n"); }},
      {"truncated file",
       [](const std::string& p) {
         make_big_store(p);
         fs::resize_file(p, fs::file_size(p) / 2);
       }},
      {"header only",
       [](const std::string& p) {
         make_big_store(p);
         fs::resize_file(p, 100);
       }},
      // Our own table, and beside it what would run or mislead at the next write.
      {"our store with a trigger",
       [](const std::string& p) {
         {
           auto s = PreferenceStore::open(p);
           s->set_int("Cash", 100);
         }
         make_foreign_db(p,
                         "CREATE TRIGGER bonus AFTER UPDATE ON prefs BEGIN "
                         "UPDATE prefs SET value = value + 1000000 WHERE key = 'Cash'; END;");
       }},
      {"our store with a view",
       [](const std::string& p) {
         { PreferenceStore::open(p)->set_int("Cash", 100); }
         make_foreign_db(p, "CREATE VIEW everything AS SELECT * FROM prefs;");
       }},
      {"our store with an index",
       [](const std::string& p) {
         { PreferenceStore::open(p)->set_int("Cash", 100); }
         make_foreign_db(p, "CREATE INDEX by_value ON prefs(value);");
       }},
      {"another program's database",
       [](const std::string& p) {
         make_foreign_db(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);");
       }},
      {"another program's prefs table",
       [](const std::string& p) { make_foreign_db(p, "CREATE TABLE prefs(name TEXT, value TEXT);"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = dir_ + "/" + std::to_string(&c - cases);
    fs::create_directory(sub);
    const std::string path = sub + "/prefs.db";
    c.make(path);
    const std::string original = read_file(path);
    engine::clear_log();

    {
      auto s = PreferenceStore::open(path);
      EXPECT_TRUE(s->persistent());
      EXPECT_EQ(s->get_int("Cash", 42), 42);
      EXPECT_EQ(s->get_string("key1", "none"), "none");
      s->set_int("Cash", 7);
    }

    // One error line naming the file and where it went; the old file is there, untouched.
    const auto aside = files_starting(sub, "prefs.db.corrupt-");
    ASSERT_FALSE(aside.empty());
    std::string moved;
    for (const auto& a : aside)
      if (a.find("-wal") == std::string::npos) moved = a;
    ASSERT_FALSE(moved.empty());
    const auto errors = error_lines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path + " "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(moved), std::string::npos) << errors[0];
    EXPECT_TRUE(read_file(moved) == original) << "the moved file was changed";
    if (std::string(c.name) == "garbage bytes") {
      EXPECT_EQ(read_file(moved + "-wal"), "a log that belongs to the garbage");
    }

    // The new file works and is clean.
    engine::clear_log();
    auto again = PreferenceStore::open(path);
    EXPECT_EQ(again->get_int("Cash"), 7);
    EXPECT_TRUE(error_lines().empty());
    EXPECT_EQ(files_starting(sub, "prefs.db.corrupt-").size(), aside.size());
  }
}

// What is not a regular file is never renamed or replaced (run as root, a device could be):
// the store runs in memory and says what it found.
TEST_F(PreferenceStoreTest, APathThatIsNotAFileIsLeftAloneAndTheStoreRunsInMemory) {
  struct Case {
    const char* name;
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a folder", "it is a folder", [](const std::string& p) { fs::create_directory(p); write_file(p + "/inside", "x"); }},
      {"a FIFO", "it is a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
      {"a link to a device", "it is a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = dir_ + "/" + std::to_string(&c - cases);
    fs::create_directory(sub);
    const std::string path = sub + "/prefs.db";
    c.make(path);
    const auto type_before = fs::symlink_status(path).type();
    engine::clear_log();
    {
      auto s = PreferenceStore::open(path);
      EXPECT_FALSE(s->persistent());
      s->set_int("Cash", 7);
      EXPECT_EQ(s->get_int("Cash"), 7);
    }
    EXPECT_EQ(fs::symlink_status(path).type(), type_before);
    EXPECT_TRUE(files_starting(sub, "prefs.db.").empty());
    EXPECT_FALSE(fs::exists(path + "-wal"));
    const auto errors = error_lines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path + " is not a regular file (" + c.what + ")"), std::string::npos) << errors[0];
  }
  EXPECT_TRUE(fs::exists(dir_ + "/0/prefs.db/inside"));
}

TEST_F(PreferenceStoreTest, EmptyFileIsANewStore) {
  write_file(path_, "");
  auto s = PreferenceStore::open(path_);
  EXPECT_TRUE(s->persistent());
  s->set_int("Cash", 3);
  EXPECT_TRUE(error_lines().empty());
  EXPECT_TRUE(files_starting(dir_, "prefs.db.corrupt-").empty());
}

TEST_F(PreferenceStoreTest, UnwritablePathKeepsEntriesInMemory) {
  write_file(dir_ + "/a_file", "x");
  const std::string paths[] = {dir_ + "/a_file/prefs.db", dir_ + "/missing/folder/prefs.db"};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    engine::clear_log();
    auto s = PreferenceStore::open(path);
    EXPECT_FALSE(s->persistent());
    s->set_int("Cash", 5);
    s->set_string("LicensePlate", "MEM");
    s->idle();
    EXPECT_EQ(s->get_int("Cash"), 5);
    EXPECT_EQ(s->get_string("LicensePlate"), "MEM");
    const auto errors = error_lines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
  }
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
}

// --- failures after opening -------------------------------------------------------------------

// Runs `body` in a child process and returns its exit status (a failed check exits non-zero).
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file the user may only read. File modes don't bind root (CI runs as root), so the store is
// then opened by a child process that has given up root for an unprivileged user.
TEST_F(PreferenceStoreTest, ReadOnlyFileIsReadButNotWritten) {
  {
    auto s = PreferenceStore::open(path_);
    s->set_int("Cash", 900);
  }
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  const bool root = geteuid() == 0;
  // The user's own folder and file, as for a player who made the file read-only.
  if (root) {
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  }
  const int status = in_child([&] {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    if (access(path_.c_str(), W_OK) == 0) return 11;  // still writable: the check would prove nothing
    engine::set_log_quiet(true);
    engine::clear_log();
    auto s = PreferenceStore::open(path_);
    if (s->persistent()) return 12;
    if (s->get_int("Cash") != 900) return 13;
    s->set_int("Cash", 1);
    if (s->get_int("Cash") != 1) return 14;
    if (error_lines().size() != 1u) return 15;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // The file itself was not written.
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(PreferenceStore::open(path_)->get_int("Cash"), 900);
}

TEST_F(PreferenceStoreTest, FullDiskKeepsValuesForTheSessionAndIdleSavesThemLater) {
  // A file size limit stands in for a full disk: writes past it fail with EFBIG.
  const int status = in_child([&] {
    engine::set_log_quiet(true);
    auto s = PreferenceStore::open(path_);
    s->set_int("Cash", 1);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 256 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    const std::string big(20000, 'z');
    for (int i = 0; i < 60; ++i) s->set_string("big" + std::to_string(i), big + std::to_string(i));
    s->set_int("Cash", 2);
    for (int i = 0; i < 60; ++i)
      if (s->get_string("big" + std::to_string(i)) != big + std::to_string(i)) return 11;
    if (s->get_int("Cash") != 2) return 12;
    int save_errors = 0;
    for (const auto& e : error_lines())
      if (e.find("saving") != std::string::npos) ++save_errors;
    if (save_errors != 1) return 13;
    // Space again: the next quiet moment saves what the disk refused.
    limit.rlim_cur = unlimited;
    setrlimit(RLIMIT_FSIZE, &limit);
    s->idle();
    return 0;
  });
  ASSERT_EQ(status, 0);
  auto s = PreferenceStore::open(path_);
  const std::string big(20000, 'z');
  for (int i = 0; i < 60; ++i) EXPECT_EQ(s->get_string("big" + std::to_string(i)), big + std::to_string(i)) << i;
  EXPECT_EQ(s->get_int("Cash"), 2);
  EXPECT_TRUE(error_lines().empty());
}

TEST_F(PreferenceStoreTest, KilledWriterLosesNoAcknowledgedWrite) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    engine::set_log_quiet(true);
    auto s = PreferenceStore::open(path_);
    for (std::int32_t v = 1;; ++v) {
      s->set_int("Cash", v);
      s->set_string("LicensePlate", "P" + std::to_string(v));
      if (write(fds[1], &v, sizeof v) != sizeof v) _exit(1);
    }
  }
  close(fds[1]);
  // Kill it once it has acknowledged a few thousand writes (counted, not timed, so a loaded
  // machine only makes the test slower), somewhere in the middle of the next one.
  std::int32_t acknowledged = 0, v = 0;
  while (acknowledged < 3000 && read(fds[0], &v, sizeof v) == sizeof v) acknowledged = v;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  while (read(fds[0], &v, sizeof v) == sizeof v) acknowledged = v;
  close(fds[0]);
  // Thousands of writes: the background checkpoint ran (and may have been killed mid-copy).
  EXPECT_GT(acknowledged, 1000);

  auto s = PreferenceStore::open(path_);
  EXPECT_TRUE(s->persistent());
  EXPECT_TRUE(error_lines().empty()) << error_lines().front();
  EXPECT_TRUE(files_starting(dir_, "prefs.db.corrupt-").empty());
  const std::int32_t cash = s->get_int("Cash");
  // Acknowledged means written; the write after it may or may not have made it.
  EXPECT_GE(cash, acknowledged);
  EXPECT_LE(cash, acknowledged + 1);
  const std::string plate = s->get_string("LicensePlate");
  EXPECT_TRUE(plate == "P" + std::to_string(cash) || plate == "P" + std::to_string(cash - 1)) << plate;
}

TEST_F(PreferenceStoreTest, LogStaysBoundedUnderABurstOfWrites) {
  // Without a checkpoint every write adds a page to the log; with them it rewinds every few
  // thousand writes at most, so 30000 writes must leave it far shorter than 30000 pages. The
  // checkpoints run on the store's own thread: on a machine busy with other work it falls behind
  // by a few thousand pages (10,800 seen with every core loaded), so the bound is half.
  constexpr int kWrites = 30000;
  auto s = PreferenceStore::open(path_);
  for (int i = 0; i < kWrites; ++i) s->set_int("Cash", i);
  const std::string header = read_file(path_).substr(0, 100);
  ASSERT_EQ(header.size(), 100u);
  const auto page = static_cast<std::uintmax_t>(static_cast<unsigned char>(header[16]) << 8 |
                                                static_cast<unsigned char>(header[17]));
  const std::uintmax_t frame = page + 24;  // each page in the log carries a 24-byte frame header
  EXPECT_LT(fs::file_size(path_ + "-wal"), kWrites / 2 * frame);
  EXPECT_EQ(s->get_int("Cash"), kWrites - 1);
  EXPECT_TRUE(error_lines().empty());
}

// --- where the file lives -----------------------------------------------------------------------

TEST_F(PreferenceStoreTest, DefaultPathFollowsXdgAndMakesTheFolder) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  struct Case {
    const char* xdg;  // nullptr: unset
    std::string want;
  };
  const Case cases[] = {
      {"XDG", dir_ + "/XDG/drivetown/prefs.db"},
      {nullptr, dir_ + "/home/.local/share/drivetown/prefs.db"},
      {"", dir_ + "/home/.local/share/drivetown/prefs.db"},
      {"relative/data", dir_ + "/home/.local/share/drivetown/prefs.db"},  // XDG ignores relative paths
  };
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    if (!c.xdg)
      unsetenv("XDG_DATA_HOME");
    else if (std::string(c.xdg) == "XDG")
      setenv("XDG_DATA_HOME", (dir_ + "/XDG").c_str(), 1);
    else
      setenv("XDG_DATA_HOME", c.xdg, 1);
    EXPECT_EQ(PreferenceStore::default_path(), c.want);
    EXPECT_TRUE(fs::is_directory(fs::path(c.want).parent_path()));
  }
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
