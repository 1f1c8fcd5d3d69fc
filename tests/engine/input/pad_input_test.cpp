// Pad buttons as the game reads them: each stands for the key it is bound to while held, a
// binding changed under a held button moves the held key, and the keyboard's own presses stay
// apart from the pad's. Rumble requests reach the sink clamped, or are counted and dropped.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/input/input.h"

namespace {
using engine::Input;
using engine::Key;
using engine::PadButton;

TEST(PadInput, AHeldButtonHoldsItsKeyAndARebindMovesIt) {
  Input in;
  ASSERT_EQ(in.pad_binding(PadButton::A), Key::Space);
  ASSERT_EQ(in.pad_binding(PadButton::Start), Key::Escape);

  in.set_pad_button(PadButton::A, true);
  in.update(0.016f);
  EXPECT_TRUE(in.pad_button_down(PadButton::A));
  EXPECT_TRUE(in.key(Key::Space));
  EXPECT_TRUE(in.key_down(Key::Space));
  EXPECT_FALSE(in.keyboard_key_down(Key::Space)) << "the pad pressed it, not the keyboard";
  in.update(0.016f);
  EXPECT_FALSE(in.pad_button_down(PadButton::A)) << "down lasts one frame";
  EXPECT_TRUE(in.key(Key::Space));

  // Rebound while held: the old key goes up, the new one is held, at the next update.
  in.bind_pad_button(PadButton::A, Key::H);
  in.update(0.016f);
  EXPECT_TRUE(in.key_up(Key::Space));
  EXPECT_TRUE(in.key(Key::H));

  // The keyboard and the pad hold the same key: it stays down until both let go.
  in.set_key(Key::H, true);
  in.update(0.016f);
  in.set_pad_button(PadButton::A, false);
  in.update(0.016f);
  EXPECT_TRUE(in.key(Key::H));
  in.set_key(Key::H, false);
  in.update(0.016f);
  EXPECT_FALSE(in.key(Key::H));

  // Unbound: the button is still seen, it holds no key.
  in.bind_pad_button(PadButton::A, Key::None);
  in.set_pad_button(PadButton::A, true);
  in.update(0.016f);
  EXPECT_TRUE(in.pad_button(PadButton::A));
  EXPECT_FALSE(in.any_key());
}

TEST(PadInput, EveryButtonNameReadsBack) {
  for (int b = 0; b < static_cast<int>(PadButton::Count); ++b) {
    const auto name = engine::pad_button_name(static_cast<PadButton>(b));
    ASSERT_EQ(engine::pad_button_from_name(name), static_cast<PadButton>(b)) << name;
  }
  EXPECT_FALSE(engine::pad_button_from_name("Turbo"));
  EXPECT_FALSE(engine::pad_button_from_name("a")) << "names are case-sensitive, as stored";
}

TEST(PadInput, RumbleReachesTheSinkClampedOrIsDropped) {
  Input in;
  in.rumble({0.5f, 0.5f, 0.2f});  // no sink: counted, nothing else
  EXPECT_EQ(in.rumble_requests(), 1);

  std::vector<engine::Rumble> got;
  in.set_rumble_sink([&](const engine::Rumble& r) { got.push_back(r); });
  in.rumble({2.0f, -1.0f, 9.0f});
  in.rumble({std::nanf(""), 0.3f, std::nanf("")});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].low, 1.0f);
  EXPECT_EQ(got[0].high, 0.0f);
  EXPECT_EQ(got[0].seconds, 5.0f);
  EXPECT_EQ(got[1].low, 0.0f) << "NaN is no strength";
  EXPECT_EQ(got[1].high, 0.3f);
  EXPECT_EQ(got[1].seconds, 0.0f);
  EXPECT_EQ(in.rumble_requests(), 3);
}

}  // namespace
