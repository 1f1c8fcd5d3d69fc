// The player's settings: what is chosen comes back at the next start, a stored value no control
// could set reads as the default, the choice reaches the mixer, the window, the printed speeds
// and the follow camera, and moving the save in and out leaves this machine's settings alone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/preferences.h"
#include "engine/platform/log.h"
#include "engine/prefs/store.h"
#include "engine/render/display.h"
#include "vkt/audio_source_factory.h"
#include "vkt/car_camera.h"
#include "vkt/units.h"
#include "world/game_settings.h"
#include "world/save_transfer.h"

namespace {

namespace keys = settings_keys;
using Mode = VKT_CarCamera::Mode;

// Shared ground for the settings tests. The log is emptied before each one, so a test that counts
// log lines sees only its own, and what a test applied is undone afterwards because it lives
// outside the fixture, partly in static members of the camera.
struct Settings : ::testing::Test {
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
  }
  void TearDown() override {
    apply_settings(GameSettings{});
    // Comes after the defaults are applied, so the display ends at its own initial values whatever
    // apply_settings wrote there.
    engine::set_display_settings(engine::DisplaySettings{});
  }
};

// Each value has to be one that load_settings accepts: the round trip below expects an equal
// result and an empty log. The engine volume of 0 also checks that silence is kept as a choice and
// not taken for a missing value.
GameSettings everything_changed() {
  GameSettings s;
  s.master_volume = 35;
  s.engine_volume = 0;
  s.effects_volume = 80;
  s.shadows = 4096;
  s.draw_distance = 400;
  s.vsync = false;
  s.render_scale = 0.5f;
  s.units = units::Speed::Mph;
  s.camera_view = Mode::Bonnet;
  s.camera_distance = 1.25f;
  s.field_of_view = 75;
  return s;
}

TEST_F(Settings, WhatIsChosenIsStoredAndReadBackAtTheNextStart) {
  engine::MemoryPreferences prefs;
  const GameSettings chosen = everything_changed();
  change_settings(prefs, chosen);
  EXPECT_EQ(prefs.get_int(keys::kMasterVolume), 35);
  EXPECT_EQ(prefs.get_string(keys::kUnits), "mph");
  EXPECT_EQ(prefs.get_string(keys::kCameraView), "bonnet");

  // A new start: the defaults first, then what the store holds.
  apply_settings(GameSettings{});
  // The defaults have just been applied, so the chosen values can only come back from the store.
  EXPECT_EQ(load_settings(prefs), chosen);
  // An empty store reads as the defaults; the render scale's comes from the content file.
  engine::MemoryPreferences fresh;
  GameSettings expected;
  expected.render_scale = 0.75f;
  // The second argument stands in for the render scale alone; the other fields must still equal
  // the plain defaults.
  EXPECT_EQ(load_settings(fresh, 0.75f), expected);
  // Covers both loads: a key that is absent is silent, unlike one with a refused value.
  EXPECT_TRUE(engine::log_lines().empty());
}

TEST_F(Settings, AStoredValueNoControlCouldSetReadsAsTheDefaultWithOneLogLine) {
  // One stored value and its verdict. Int and Float rows use number, Text rows use text, and the
  // unused one is left at 0 or empty.
  struct Case {
    const char* key;
    enum { Int, Float, Text } type;
    double number;
    const char* text;
    bool refused;
  };
  // Refused values sit beside accepted ones for several keys, such as 101 and 0 for the master
  // volume. NAN has its own row because every ordered comparison with it is false, so a check for
  // "too low or too high" alone would let it through.
  const Case cases[] = {
      {keys::kMasterVolume, Case::Int, 101, "", true},    {keys::kMasterVolume, Case::Int, 0, "", false},
      {keys::kEngineVolume, Case::Int, -1, "", true},     {keys::kEffectsVolume, Case::Int, 0, "", false},
      {keys::kShadows, Case::Int, 3000, "", true},        {keys::kShadows, Case::Int, 0, "", false},
      {keys::kDrawDistance, Case::Int, 100, "", true},    {keys::kDrawDistance, Case::Int, 550, "", false},
      {keys::kVsync, Case::Int, 2, "", true},             {keys::kRenderScale, Case::Float, 0.1, "", true},
      {keys::kRenderScale, Case::Float, 0.25, "", false}, {keys::kRenderScale, Case::Float, NAN, "", true},
      {keys::kUnits, Case::Text, 0, "furlongs", true},    {keys::kUnits, Case::Text, 0, "mph", false},
      {keys::kCameraView, Case::Text, 0, "drone", true},  {keys::kCameraView, Case::Text, 0, "orbit", false},
      {keys::kCameraDistance, Case::Float, 3, "", true},  {keys::kFieldOfView, Case::Int, 170, "", true},
      {keys::kFieldOfView, Case::Int, 50, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.number << c.text);
    engine::clear_log();
    // A new store for each row holds just the one key, so a log line or a changed field can only
    // come from that row.
    engine::MemoryPreferences prefs;
    if (c.type == Case::Int) prefs.set_int(c.key, static_cast<int>(c.number));
    else if (c.type == Case::Float) prefs.set_float(c.key, static_cast<float>(c.number));
    else prefs.set_string(c.key, c.text);
    const GameSettings read = load_settings(prefs);
    EXPECT_EQ(engine::log_lines().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(read, GameSettings{}) << "every setting at its default";
      EXPECT_NE(engine::log_lines().front().text.find(c.key), std::string::npos) << "the line names the key";
    } else {
      // This works only while an accepted row differs from its default; a new row that stores the
      // default value itself would fail here.
      EXPECT_NE(read, GameSettings{}) << "an edge value is a value";
    }
  }
}

TEST_F(Settings, AppliedSettingsReachTheMixerTheWindowTheUnitAndTheCamera) {
  engine::Engine e;
  auto& mixer = e.service<engine::AudioMixer>();
  auto& cam_obj = e.create_object("cam");
  auto& cam = cam_obj.add_component<VKT_CarCamera>();
  // Applied after the engine, its mixer and the camera exist, so the checks below show that live
  // objects are reached without being passed in.
  apply_settings(everything_changed());

  // Volumes are whole percentages in the settings and gains in the mixer: 35 becomes 0.35 and 80
  // becomes 0.8.
  EXPECT_FLOAT_EQ(mixer.master_gain(), 0.35f);
  EXPECT_FLOAT_EQ(mixer.bus_gain(VKT_AudioSourceFactory::kEngineBus), 0.0f);
  EXPECT_FLOAT_EQ(mixer.bus_gain(VKT_AudioSourceFactory::kEffectsBus), 0.8f);
  EXPECT_FLOAT_EQ(mixer.listener_volume(), 1.0f) << "the scenes' volume is not the player's";
  const engine::DisplaySettings& d = engine::display_settings();
  EXPECT_EQ(d.shadow_map_size, 4096);
  EXPECT_FLOAT_EQ(d.draw_distance_m, 400.0f);
  EXPECT_FALSE(d.vsync);
  EXPECT_FLOAT_EQ(d.render_scale, 0.5f);
  // 100 km/h is 62.1 mph.
  EXPECT_EQ(units::speed_text(100.0f), "62 mph");
  EXPECT_EQ(cam.mode, Mode::Bonnet) << "the scene's camera takes the new starting view";
  EXPECT_EQ(VKT_CarCamera().mode, Mode::Bonnet) << "and so does a camera made later";
  EXPECT_FLOAT_EQ(VKT_CarCamera::distanceScale, 1.25f);
  EXPECT_FLOAT_EQ(VKT_CarCamera::fieldOfView, 75.0f);
}

// Adds a directory of its own to each test, for the store, the exported file and the backup.
struct SaveWithSettings : Settings {
  std::filesystem::path dir;
  void SetUp() override {
    Settings::SetUp();
    std::string templ = (std::filesystem::temp_directory_path() / "settings_save.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // dir may be taken from templ only after the call.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir = templ;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    Settings::TearDown();
  }
};

TEST_F(SaveWithSettings, ExportLeavesTheSettingsOutAndImportKeepsThisMachinesOnes) {
  auto store = engine::PreferenceStore::open((dir / "prefs.db").string());
  const save_file::Catalogue cat = save_transfer::catalogue({"Comet"});
  store->set_int("Cash", 4321);
  store->set_string("key.boost", "G");
  store->set_string(keys::kUnits, "mph");
  const std::string file = save_transfer::file_beside(*store);
  EXPECT_EQ(file, (dir / "drivetown-save.json").string());
  const save_transfer::Result out = save_transfer::export_to(*store, file, cat, "test");
  ASSERT_TRUE(out.ok) << out.message;
  // Three entries were stored and two go out: the cash and the key binding. A binding travels with
  // the save, while the unit stays behind.
  EXPECT_EQ(out.entries, 2u);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(out.skipped.empty()) << "settings are left out without a word: " << out.skipped.front();

  // Progress and settings both change; the import brings the progress back and keeps the settings.
  store->set_int("Cash", 5);
  // Written after the export, so the file knows nothing of it. The import must remove it, which
  // shows that progress is replaced and not merged.
  store->set_int("coin3", 1);
  store->set_string(keys::kUnits, "kmh");
  // Also absent from the file, yet it must survive the import, unlike the coin above.
  store->set_int(keys::kMasterVolume, 20);
  const save_transfer::Result in = save_transfer::import_from(*store, file, cat);
  ASSERT_TRUE(in.ok) << in.message;
  // Back from 5 to the exported amount.
  EXPECT_EQ(store->get_int("Cash"), 4321);
  EXPECT_EQ(store->get_int("coin3", -1), -1) << "an entry the file does not hold is gone";
  EXPECT_EQ(store->get_string("key.boost"), "G");
  // The unit was mph at the export and kmh at the import; the later choice stands.
  EXPECT_EQ(store->get_string(keys::kUnits), "kmh");
  EXPECT_EQ(store->get_int(keys::kMasterVolume), 20);
  EXPECT_TRUE(std::filesystem::exists(in.backup));

  // A damaged file is refused whole, naming the entry, and the store stays as it is.
  std::ofstream(file) << R"({"format": "drivetown-save", "version": 1, "entries": {"Cash": 1, "coin7": 2}})";
  // The temporary stream that wrote the file is closed at the end of its statement, so the import
  // reads the complete text.
  const save_transfer::Result bad = save_transfer::import_from(*store, file, cat);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, file + " refused; the save is unchanged");
  // Only the coin entry is at fault. The cash entry before it raises no complaint, yet its value
  // of 1 must not reach the store, which still holds 4321.
  ASSERT_EQ(bad.faults.size(), 1u);
  EXPECT_NE(bad.faults[0].find("coin7"), std::string::npos);
  EXPECT_EQ(store->get_int("Cash"), 4321);
  EXPECT_EQ(store->get_int(keys::kMasterVolume), 20);
}

}  // namespace
