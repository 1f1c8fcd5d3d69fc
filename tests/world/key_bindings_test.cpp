// Rebinding the driving keys: what is stored comes back at the next start, what cannot be a
// binding is refused, and a damaged stored value falls back to the default.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/preferences.h"
#include "engine/platform/log.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/settings.h"
#include "world/key_bindings.h"
#include "activities/key_text.h"
#include "engine/ui/widgets.h"
#include "scenes/scene_list.h"

namespace {
using engine::Key;

struct Bindings : ::testing::Test {
  engine::MemoryPreferences prefs;
  VKTSettings saved = VKTSettings::Instance();
  void SetUp() override { engine::set_log_quiet(true); engine::clear_log(); }
  void TearDown() override {
    engine::MemoryPreferences clean;
    load_key_bindings(clean);
    VKTSettings::Instance() = saved;
  }
};

TEST_F(Bindings, ARebindIsStoredAndReadBackAtTheNextStart) {
  ASSERT_TRUE(rebind_key(prefs, "boost", Key::G));
  ASSERT_TRUE(rebind_key(prefs, "camera", Key::V));
  ASSERT_TRUE(rebind_key(prefs, "reset", Key::Backspace));
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::G);
  EXPECT_EQ(prefs.get_string("key.boost"), "G");

  // A new start: everything at its default, then the store applied.
  engine::MemoryPreferences nothing;
  load_key_bindings(nothing);
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::F);
  load_key_bindings(prefs);
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::G);
  EXPECT_EQ(VKT_CarCamera::cycleKey, Key::V);
  EXPECT_EQ(CarRecovery::resetKey, Key::Backspace);
  EXPECT_EQ(VKTSettings::Instance().handbrakeKB, Key::Space) << "an untouched action keeps its default";
}

TEST_F(Bindings, WhatCannotBeABindingIsRefusedAndDamageReadsAsTheDefault) {
  EXPECT_FALSE(rebind_key(prefs, "boost", Key::Space)) << "the handbrake's key";
  EXPECT_FALSE(rebind_key(prefs, "boost", Key::Escape)) << "pause is fixed";
  EXPECT_FALSE(rebind_key(prefs, "boost", Key::None));
  EXPECT_FALSE(rebind_key(prefs, "fly", Key::G));
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::F);
  EXPECT_EQ(prefs.get_string("key.boost"), "");

  // The keys the game keeps for itself are refused with the reason, and nothing is stored.
  for (Key k : {Key::Escape, Key::F11, Key::F3, Key::W, Key::A, Key::S, Key::D, Key::UpArrow, Key::LeftArrow}) {
    const BindResult r = bind_key(prefs, "camera", k);
    EXPECT_FALSE(r.done) << engine::key_name(k);
    EXPECT_NE(r.message.find("can't be bound"), std::string::npos) << r.message;
  }
  EXPECT_FALSE(bind_pad(prefs, "camera", engine::PadButton::Start).done) << "Start pauses";
  EXPECT_EQ(prefs.get_string("key.camera"), "");
  EXPECT_EQ(prefs.get_string("pad.camera"), "");

  prefs.set_string("key.boost", "NoSuchKey");
  prefs.set_string("key.camera", "Space");  // the handbrake's
  prefs.set_string("key.reset", "F11");     // full screen's
  prefs.set_string("pad.lights", "Turbo");
  prefs.set_string("pad.hazard", "None");   // no button: a valid choice
  load_key_bindings(prefs);
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::F);
  EXPECT_EQ(VKT_CarCamera::cycleKey, Key::C);
  EXPECT_EQ(CarRecovery::resetKey, Key::R);
  EXPECT_EQ(pad_of("lights"), engine::PadButton::Back);
  EXPECT_EQ(engine::log_lines().size(), 4u);
}

// A swap stores both actions; the next start reads them back swapped, whichever of the two comes
// first in the list (a loader that checked each stored key against the others' defaults would
// refuse the earlier one's).
TEST_F(Bindings, SwappedKeysReadBackSwapped) {
  const BindResult a = bind_key(prefs, "engine", Key::Space);  // the handbrake's, earlier in the list
  EXPECT_TRUE(a.done);
  EXPECT_EQ(a.swapped, "handbrake");
  EXPECT_EQ(a.message, "Start or stop the engine is now on Space. Handbrake moved to I (Space was its key).");
  const BindResult b = bind_key(prefs, "boost", Key::C);  // the camera's, later in the list
  EXPECT_EQ(b.swapped, "camera");
  EXPECT_EQ(prefs.get_string("key.handbrake"), "I");
  EXPECT_EQ(prefs.get_string("key.engine"), "Space");

  engine::MemoryPreferences nothing;
  load_key_bindings(nothing);
  load_key_bindings(prefs);
  EXPECT_EQ(VKTSettings::Instance().handbrakeKB, Key::I);
  EXPECT_EQ(VKTSettings::Instance().startEngineKB, Key::Space);
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::C);
  EXPECT_EQ(VKT_CarCamera::cycleKey, Key::F);
  EXPECT_TRUE(engine::log_lines().empty());
}

// The pad follows the action, not the key: a button stands for its action's key in the running
// engine's input, through key rebinds, pad swaps (one that leaves an action without a button),
// and a reset.
TEST_F(Bindings, PadButtonsStandForTheirActionsKeys) {
  using engine::PadButton;
  engine::Engine e;
  engine::Input& in = e.input();
  load_key_bindings(prefs);
  EXPECT_EQ(in.pad_binding(PadButton::A), Key::Space);

  bind_key(prefs, "handbrake", Key::H);
  EXPECT_EQ(in.pad_binding(PadButton::A), Key::H);

  const BindResult r = bind_pad(prefs, "handbrake", PadButton::RightShoulder);  // gear up's
  EXPECT_EQ(r.swapped, "gear_up");
  EXPECT_EQ(in.pad_binding(PadButton::RightShoulder), Key::H);
  EXPECT_EQ(in.pad_binding(PadButton::A), Key::LeftShift);
  EXPECT_EQ(prefs.get_string("pad.handbrake"), "RightShoulder");
  EXPECT_EQ(prefs.get_string("pad.gear_up"), "A");
  in.set_pad_button(PadButton::RightShoulder, true);
  in.update(0.016f);
  EXPECT_TRUE(in.key(VKTSettings::Instance().handbrakeKB));
  in.set_pad_button(PadButton::RightShoulder, false);

  const BindResult none = bind_pad(prefs, "hazard", PadButton::X);  // boost's; hazard had none
  EXPECT_EQ(none.message, "Hazard lights is now on X. Boost has no pad button now.");
  EXPECT_EQ(pad_of("boost"), PadButton::None);
  EXPECT_EQ(in.pad_binding(PadButton::X), Key::Z);
  EXPECT_EQ(in.pad_binding(PadButton::Start), Key::Escape) << "pause stays on Start";

  // The next start reads the same.
  load_key_bindings(prefs);
  EXPECT_EQ(pad_of("boost"), PadButton::None);
  EXPECT_EQ(pad_of("hazard"), PadButton::X);
  EXPECT_EQ(in.pad_binding(PadButton::RightShoulder), Key::H);

  reset_key_bindings(prefs);
  EXPECT_EQ(in.pad_binding(PadButton::A), Key::Space);
  EXPECT_EQ(in.pad_binding(PadButton::X), Key::F);
  EXPECT_EQ(prefs.get_string("pad.boost"), "X");
  EXPECT_EQ(prefs.get_string("key.handbrake"), "Space");
}

}  // namespace

// The info point's controls page names the keys as they are bound when it shows: a rebind made
// after the world loaded is on the page the next time it opens, and no page shows a key token.
TEST_F(Bindings, TheInfoPagesNameTheKeysAsTheyAreBound) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  auto body = [&](int page) {
    engine::SceneObject* panel = e.find_all("InfoPanel" + std::to_string(page), true).front();
    panel->set_active(true);
    const std::string text = e.find_all("InfoPanel" + std::to_string(page) + "Body", true).front()
                                 ->get_component<engine::TextLabel>()->text;
    panel->set_active(false);
    return text;
  };
  EXPECT_NE(body(1).find("F: boost"), std::string::npos) << body(1);
  EXPECT_NE(body(1).find("Space: handbrake"), std::string::npos) << body(1);
  ASSERT_TRUE(rebind_key(prefs, "boost", Key::G));
  EXPECT_NE(body(1).find("G: boost"), std::string::npos) << body(1);
  for (int page = 1; page <= 5; ++page) EXPECT_EQ(body(page).find('{'), std::string::npos) << body(page);
}

// A token that names no action, or one left open, is shown as written.
TEST(KeyText, OnlyTokensThatNameAnActionAreFilledIn) {
  activities::set_key_names(&action_key_caption);
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"{boost}: boost", "F: boost"},
      {"{handbrake}{boost}", "SpaceF"},
      {"{fly}: nothing", "{fly}: nothing"},
      {"{boost", "{boost"},
      {"}{boost}{", "}F{"},
      {"{}", "{}"},
      {"no keys here", "no keys here"},
  };
  for (const auto& c : cases) EXPECT_EQ(activities::fill_key_names(c.text), c.shown) << c.text;
}
