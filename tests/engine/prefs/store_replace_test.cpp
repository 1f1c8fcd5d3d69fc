// PreferenceStore::replace_all (a save import): the old database is copied whole first, then
// every entry is replaced in one transaction; a refused backup leaves the store as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/prefs/store.h"

namespace fs = std::filesystem;
using engine::PreferenceStore;

namespace {

// Each test works in its own temporary folder, which is deleted when the test ends. The tests
// drive a store through its setters and replace_all, then compare what the live store answers with
// what a second store opened on the same file reads. The backup is checked the same way, by
// opening it as a store.
struct ScratchDir {
  fs::path dir;
  ScratchDir() {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/dt-replace-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~ScratchDir() { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

TEST(PreferenceStoreReplace, ReplacesEveryEntryAndKeepsTheOldFileAsABackup) {
  ScratchDir d;
  const std::string db = d.path("prefs.db"), backup = d.path("prefs.db.backup");
  {
    auto s = PreferenceStore::open(db);
    s->set_int("Cash", 500);
    s->set_string("LicensePlate", "OLD");
    s->set_float("Old_FrontCamber", 2.5f);
    std::string why;
    ASSERT_TRUE(s->replace_all({{"Cash", 9000}, {"coin7", 1}, {"LicensePlate", std::string("NEW 1")}}, backup, why))
        << why;
    // The store answers the new entries at once; the dropped one reads as its default.
    EXPECT_EQ(s->get_int("Cash"), 9000);
    EXPECT_EQ(s->get_float("Old_FrontCamber", -1.0f), -1.0f);
  }
  // The first store was destroyed with its block, so these values come from the file.
  auto reopened = PreferenceStore::open(db);
  EXPECT_EQ(reopened->get_int("Cash"), 9000);
  EXPECT_EQ(reopened->get_int("coin7"), 1);
  EXPECT_EQ(reopened->get_string("LicensePlate"), "NEW 1");
  // Cash, coin7 and LicensePlate; a fourth would mean Old_FrontCamber survived on disk.
  EXPECT_EQ(reopened->entries().size(), 3u);

  auto old = PreferenceStore::open(backup);
  EXPECT_EQ(old->get_int("Cash"), 500);
  EXPECT_EQ(old->get_string("LicensePlate"), "OLD");
  EXPECT_EQ(old->get_float("Old_FrontCamber"), 2.5f);
}

TEST(PreferenceStoreReplace, AnExistingBackupPathRefusesAndChangesNothing) {
  // Declared before the stores, so it is destroyed after them and the folder outlives their open
  // files.
  ScratchDir d;
  const std::string db = d.path("prefs.db"), backup = d.path("taken");
  fs::create_directory(backup);
  auto s = PreferenceStore::open(db);
  s->set_int("Cash", 500);
  std::string why;
  EXPECT_FALSE(s->replace_all({{"Cash", 1}}, backup, why));
  EXPECT_NE(why.find("exists"), std::string::npos) << why;
  EXPECT_EQ(s->get_int("Cash"), 500);
  auto reopened = PreferenceStore::open(db);
  EXPECT_EQ(reopened->get_int("Cash"), 500);
}

TEST(PreferenceStoreReplace, EntriesComeSortedWithTheirTypes) {
  ScratchDir d;
  auto s = PreferenceStore::open(d.path("prefs.db"));
  s->set_string("b", "text");
  // Written as b, a, c, so insertion order cannot pass for sorted order.
  s->set_int("a", 3);
  s->set_float("c", 0.5f);
  const auto e = s->entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].first, "a");
  // std::get throws if the variant holds another type, so this checks the type too.
  EXPECT_EQ(std::get<std::int32_t>(e[0].second), 3);
  EXPECT_EQ(std::get<std::string>(e[1].second), "text");
  EXPECT_EQ(std::get<float>(e[2].second), 0.5f);
}

}  // namespace
