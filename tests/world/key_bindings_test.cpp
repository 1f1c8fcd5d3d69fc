// Rebinding the driving keys: what is stored comes back at the next start, what cannot be a
// binding is refused, and a damaged stored value falls back to the default.
#include <gtest/gtest.h>

#include "engine/core/preferences.h"
#include "engine/platform/log.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/settings.h"
#include "world/key_bindings.h"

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

  prefs.set_string("key.boost", "NoSuchKey");
  prefs.set_string("key.camera", "Space");  // the handbrake's
  load_key_bindings(prefs);
  EXPECT_EQ(VKTSettings::Instance().boostKB, Key::F);
  EXPECT_EQ(VKT_CarCamera::cycleKey, Key::C);
  EXPECT_EQ(engine::log_lines().size(), 2u);
}

}  // namespace
