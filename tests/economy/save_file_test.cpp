// The save file: every key the game keeps survives export and import unchanged, and a file with
// any fault is refused whole, each fault named.

#include "economy/save_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "economy/save_keys.h"

namespace {

using save_file::Catalogue;
using save_file::Entries;
using save_file::Value;

// The tuning keys are built from these names, so the catalogue knows them for these two cars only.
// Two are needed to show one car's tuning landing on the other.
const std::vector<std::string> kCars = {"Pebble", "Comet"};

// A value inside the key's range but away from its default, different for each key, so that a
// swapped or dropped key shows.
Entries every_key() {
  Entries e;
  int k = 0;
  auto add_int = [&](const char* key, int v) { e.emplace_back(key, v); };
  // A negative balance is a legal value and must survive like any other.
  add_int(save_keys::kCash, -1234);
  for (int n = 1; n <= save_keys::kVehicleCount; ++n) {
    // Some vehicles have no ownership key and hold null here, which is why there are 12 ownership
    // entries but 45 paint entries, three for each vehicle.
    if (save_keys::kLocked[n]) add_int(save_keys::kLocked[n], 1);
    // k runs one behind n, so the codes go 2, 4, 6, 8 and start again: within 0 to 8 and never the
    // 0 that a dropped key could be mistaken for.
    add_int(save_keys::kVehicleColor[n], 1 + (n + k++) % 8);
    // Another step than the colour's, giving 4, 7, 2 for the first three vehicles, so that colour
    // and wheels swapped on one of these would show.
    add_int(save_keys::kVehicleWheels[n], 1 + (n * 3) % 8);
    add_int(save_keys::kVehicleWindow[n], n % 4);
  }
  // The letters outside ASCII take more than one byte each, which pushes the text past ten bytes.
  // It passes only if the limit of ten counts characters, and it comes back only if the encoding
  // survives.
  e.emplace_back(save_keys::kLicensePlate, std::string("DÜ 2026 Ω"));  // 9 characters, 12 bytes
  // Odd coins are 1 and even ones 0, so neighbouring coins that changed places would show.
  for (int n = 1; n <= save_keys::kCoinCount; ++n) add_int(save_keys::kCoin[n], n % 2);
  add_int(save_keys::kInfoPanel, 3);
  add_int(save_keys::kBudSceneryInt, 6);
  add_int(save_keys::kWienSceneryInt, 1);
  add_int(save_keys::kFreeCash, 1);
  add_int(save_keys::kMobileController, 2);
  // 31.5 for race 1 up to 35.5 for race 5, stored as floats, unlike the whole numbers above.
  for (int n = 1; n <= 5; ++n) e.emplace_back("race" + std::to_string(n) + "best", 30.5f + static_cast<float>(n));
  // Shifts each car's tuning: the front camber is -9.75 for the first car and -8.75 for the
  // second, the front travel 0.05 and 0.15. All of them stay inside the ranges the reader
  // enforces.
  float f = 0.0f;
  for (const auto& car : kCars) {
    e.emplace_back(car + save_keys::kFrontCamber, -9.75f + f);
    e.emplace_back(car + save_keys::kRearCamber, 4.1f + f);
    e.emplace_back(car + save_keys::kFrontSuspensionsDistance, 0.05f + f / 10);
    e.emplace_back(car + save_keys::kRearSuspensionsDistance, 0.5f - f / 10);
    f += 1.0f;
  }
  return e;
}

TEST(SaveFile, EveryKeyComesBackUnchangedThroughTheText) {
  const Catalogue cat = Catalogue::standard(kCars);
  const Entries in = every_key();
  std::vector<std::string> skipped;
  const nlohmann::json doc = save_file::write(in, cat, "test", &skipped);
  // Checked before reading, so that a key the catalogue does not know is reported here and not as
  // a puzzling difference at the end.
  EXPECT_TRUE(skipped.empty());
  // Through text, as the file on disk is.
  const nlohmann::json parsed = nlohmann::json::parse(doc.dump(2));
  Entries out;
  std::vector<std::string> faults;
  ASSERT_TRUE(save_file::read(parsed, cat, out, faults)) << (faults.empty() ? "" : faults[0]);
  // Maps, because the order of the entries is not part of the promise. They also fold duplicates,
  // so two names in every_key that clash would bring the count below 107.
  std::map<std::string, Value> want(in.begin(), in.end()), got(out.begin(), out.end());
  // 1 cash + 12 ownership + 45 paint + 1 plate + 30 coins + 1 info + 2 scenery + 1 free cash
  // + 1 layout + 5 best times + 4 tuning for each of the two cars = 107
  EXPECT_EQ(want.size(), 107u);
  EXPECT_EQ(got, want);  // floats compared bit for bit through their variant
}

TEST(SaveFile, AnExportLeavesOutWhatItsImportWouldRefuse) {
  const Catalogue cat = Catalogue::standard(kCars);
  // One good entry and four bad ones: a key the game does not have, a wrong type, a plate one
  // character over the limit, and an infinity, which JSON cannot write as a number.
  Entries in = {{"Cash", 10},
                {"somebody's key", 1},
                {"coin3", std::string("1")},  // a text where the game keeps a number
                {"LicensePlate", std::string(11, 'A')},
                {"Pebble_FrontCamber", std::numeric_limits<float>::infinity()}};
  std::vector<std::string> skipped;
  const nlohmann::json doc = save_file::write(in, cat, "test", &skipped);
  EXPECT_EQ(doc["entries"].size(), 1u);
  EXPECT_EQ(skipped.size(), 4u);
  Entries out;
  std::vector<std::string> faults;
  // What was left out must not spoil the rest: the file that remains has to pass the strict
  // reader.
  EXPECT_TRUE(save_file::read(doc, cat, out, faults));
}

TEST(SaveFile, AFileWithAnyFaultIsRefusedWholeNamingIt) {
  const Catalogue cat = Catalogue::standard(kCars);
  // The damage starts from a complete file, so the reader has nothing to complain of except what
  // each case does to it.
  const nlohmann::json good = save_file::write(every_key(), cat, "test");
  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> damage;
    const char* fault;  // a piece of the message
  };
  // Each case makes one change. The cash past 32 bits is 2^32, whose low 32 bits are all zero: a
  // reader that narrowed it before checking the range would accept it as 0.
  const Case cases[] = {
      {"another format", [](auto& j) { j["format"] = "other-game"; }, "\"format\""},
      {"a newer version", [](auto& j) { j["version"] = 2; }, "version 2"},
      {"version as text", [](auto& j) { j["version"] = "1"; }, "\"version\""},
      {"no entries", [](auto& j) { j.erase("entries"); }, "\"entries\""},
      {"entries as a list", [](auto& j) { j["entries"] = nlohmann::json::array(); }, "\"entries\""},
      {"an unknown field", [](auto& j) { j["cheats"] = true; }, "unknown field \"cheats\""},
      {"an unknown key", [](auto& j) { j["entries"]["Cash2"] = 1; }, "\"Cash2\": not a key"},
      {"tuning of a car we don't have", [](auto& j) { j["entries"]["Rocket_FrontCamber"] = 1.0; }, "Rocket"},
      {"cash as text", [](auto& j) { j["entries"]["Cash"] = "lots"; }, "\"Cash\" must be a whole number"},
      {"cash past 32 bits", [](auto& j) { j["entries"]["Cash"] = 4294967296LL; }, "\"Cash\" must be from"},
      {"cash as a fraction", [](auto& j) { j["entries"]["Cash"] = 1.5; }, "\"Cash\" must be a whole"},
      {"a colour code of 9", [](auto& j) { j["entries"]["vehicle4color"] = 9; }, "\"vehicle4color\" must be from 0 to 8"},
      {"a negative coin", [](auto& j) { j["entries"]["coin7"] = -1; }, "\"coin7\""},
      {"info panel 5", [](auto& j) { j["entries"]["infopanel"] = 5; }, "\"infopanel\""},
      {"a negative view count", [](auto& j) { j["entries"]["budsceneryint"] = -3; }, "\"budsceneryint\""},
      {"camber past the slider", [](auto& j) { j["entries"]["Comet_RearCamber"] = 10.5; }, "\"Comet_RearCamber\""},
      {"travel of zero", [](auto& j) { j["entries"]["Pebble_FrontSuspensionsDistance"] = 0.0; }, "Suspensions"},
      {"a plate of 11 characters", [](auto& j) { j["entries"]["LicensePlate"] = "ABCDEFGHIJK"; }, "at most 10"},
      {"a negative best time", [](auto& j) { j["entries"]["race2best"] = -1.0; }, "\"race2best\""},
      {"a plate as a number", [](auto& j) { j["entries"]["LicensePlate"] = 7; }, "must be a text"},
  };
  for (const auto& c : cases) {
    // A fresh copy each time, so that faults do not pile up from case to case.
    nlohmann::json bad = good;
    c.damage(bad);
    // Filled beforehand to show that a refusal empties the list, leaving the caller neither old
    // entries nor the good part of a bad file.
    Entries out = {{"left", 1}};
    std::vector<std::string> faults;
    EXPECT_FALSE(save_file::read(bad, cat, out, faults)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    // The messages are joined, as the test asks only that the fault be named somewhere, not in
    // which place.
    std::string all;
    for (const auto& f : faults) all += f + "\n";
    EXPECT_NE(all.find(c.fault), std::string::npos) << c.what << ": " << all;
  }
}

}  // namespace
