// The default car's lamps on the test track, driven through the keyboard: brake, reverse,
// indicators and headlights.
#include <cmath>

#include "engine/physics/rigid_body.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "tests/vkt_fx/fx_fixture.h"

namespace {

using Lights = FxTrack;

// A lit lens glows and its beam is on; a dark one is back to its own look with the beam off.
void expect_shows(const VKT_Light& l, bool on) {
  ASSERT_NE(l.lens(), nullptr);
  EXPECT_EQ(l.lens()->look == engine::MaterialLook::Emissive, on);
  if (const engine::Light* beam = l.get_component<engine::Light>()) {
    EXPECT_EQ(beam->enabled(), on);
    EXPECT_EQ(beam->intensity > 0.0f, on);
  }
}

TEST_F(Lights, BrakeLightsOnWhileBrakingAndOffWhenReleased) {
  // A second car of the same model shares the lens material of the factory.
  engine::SceneObject& other = e.spawn(vehicle_template(1), car->node().position() + engine::Vec3{6, 0, 0},
                                       car->node().rotation());
  other.get_component<VKT_CarControllerV3>()->externalController = true;  // not on the keyboard
  e.input().hold_axis("Vertical", 1.0f);
  run(2.0f);
  EXPECT_GT(car->speed, 10.0f);
  EXPECT_EQ(lit(T::Brake), 0) << "brake lamps lit under throttle";

  e.input().hold_axis("Vertical", -1.0f);  // the down side brakes while moving forward
  step(3);
  EXPECT_EQ(car->direction, 1);
  EXPECT_EQ(lit(T::Brake), 1);
  for (VKT_Light* l : lamps(T::Brake)) expect_shows(*l, true);
  for (VKT_Light* l : other.get_components_in_children<VKT_Light>(true))
    EXPECT_FALSE(l->lit() || l->lens()->look == engine::MaterialLook::Emissive) << "the other car lit up";

  e.input().hold_axis("Vertical", 0.0f);
  step();
  EXPECT_EQ(lit(T::Brake), 0);
  for (VKT_Light* l : lamps(T::Brake)) expect_shows(*l, false);
}

TEST_F(Lights, ReverseLightsOnlyInReverse) {
  // From rest, holding the down side: the automatic gearbox engages reverse and the car backs
  // off. The reverse lamps follow the gear every frame; the brake lamps stay dark while the down
  // side drives backwards (in reverse the up side is the brake).
  e.input().hold_axis("Vertical", -1.0f);
  bool reversed = false;
  for (int i = 0; i < frames(4.0f); ++i) {
    step();
    ASSERT_EQ(lit(T::Reverse), car->direction == -1 ? 1 : 0) << "frame " << i;
    if (car->direction == -1 && car->speed > 3.0f) {
      reversed = true;
      EXPECT_EQ(lit(T::Brake), 0);
    }
  }
  ASSERT_TRUE(reversed) << "never reversed";

  // The up side brakes in reverse: brake lamps on, reverse lamps still on.
  e.input().hold_axis("Vertical", 1.0f);
  step(2);
  EXPECT_EQ(car->direction, -1);
  EXPECT_EQ(lit(T::Brake), 1);
  EXPECT_EQ(lit(T::Reverse), 1);

  // Braked to rest and released: back to a forward gear, reverse lamps dark.
  for (int i = 0; i < frames(5.0f) && car->speed > 0.5f; ++i) step();
  e.input().hold_axis("Vertical", 0.0f);
  for (int i = 0; i < frames(3.0f) && car->direction == -1; ++i) step();
  ASSERT_EQ(car->direction, 1);
  EXPECT_EQ(lit(T::Reverse), 0);
  for (VKT_Light* l : lamps(T::Reverse)) expect_shows(*l, false);
}

TEST_F(Lights, IndicatorsToggleAtTheirTimer) {
  const VKTSettings& s = VKTSettings::Instance();
  struct Case {
    engine::Key key;
    bool left, right;
  };
  const Case cases[] = {{s.leftIndicatorKB, true, false},
                        {s.rightIndicatorKB, false, true},
                        {s.hazardIndicatorKB, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    tap(c.key);
    const float period = lamps(T::IndicatorLeft).front()->blinkPeriod;
    // Over three periods: each side that blinks changes state only where the car's timer
    // crosses a half period, every lamp of a side (and both sides of the hazards) in step.
    int toggles = 0;
    int last = lit(T::IndicatorLeft) | lit(T::IndicatorRight);
    for (int i = 0; i < frames(3 * period); ++i) {
      const float before = car->indicatorTimer;
      step();
      const int l = lit(T::IndicatorLeft), r = lit(T::IndicatorRight);
      ASSERT_NE(l, -1);
      ASSERT_NE(r, -1);
      if (!c.left) {
        ASSERT_EQ(l, 0);
      }
      if (!c.right) {
        ASSERT_EQ(r, 0);
      }
      if (c.left && c.right) {
        ASSERT_EQ(l, r);
      }
      const int now = c.left ? l : r;
      if (now != last) {
        ++toggles;
        // A half-period boundary lies between the timer of the last frame and this one.
        const float half = period / 2;
        EXPECT_NE(std::floor(before / half), std::floor(car->indicatorTimer / half))
            << "toggled at timer " << car->indicatorTimer;
      }
      last = now;
    }
    EXPECT_GE(toggles, 5);
    EXPECT_LE(toggles, 7);
    tap(c.key);  // the same key again: off
    EXPECT_EQ(car->indicatorsOn, VKT_CarState::IndicatorsOn::Off);
    EXPECT_EQ(lit(T::IndicatorLeft), 0);
    EXPECT_EQ(lit(T::IndicatorRight), 0);
  }
}

TEST_F(Lights, LowBeamsWithTailLampsAndHighBeamsWhileHeld) {
  const VKTSettings& s = VKTSettings::Instance();
  tap(s.lowBeamHeadlightsKB);
  EXPECT_EQ(lit(T::LowBeam), 1);
  EXPECT_EQ(lit(T::HighBeam), 0);
  for (VKT_Light* l : lamps(T::LowBeam)) expect_shows(*l, true);
  // The brake lamps glow dimly as tail lamps, and fully under the brake.
  for (VKT_Light* l : lamps(T::Brake)) EXPECT_FLOAT_EQ(l->current(), l->tailShare);
  e.input().hold_axis("Vertical", 1.0f);
  run(1.0f);
  e.input().hold_axis("Vertical", -1.0f);
  step(2);
  for (VKT_Light* l : lamps(T::Brake)) EXPECT_FLOAT_EQ(l->current(), 1.0f);
  e.input().hold_axis("Vertical", 0.0f);

  e.input().set_key(s.highBeamHeadlightsKB, true);
  step(2);
  EXPECT_EQ(lit(T::HighBeam), 1);
  for (VKT_Light* l : lamps(T::HighBeam)) expect_shows(*l, true);
  e.input().set_key(s.highBeamHeadlightsKB, false);
  step();
  EXPECT_EQ(lit(T::HighBeam), 0);
  EXPECT_EQ(lit(T::LowBeam), 1);

  tap(s.lowBeamHeadlightsKB);
  EXPECT_EQ(lit(T::LowBeam), 0);
  for (VKT_Light* l : lamps(T::LowBeam)) expect_shows(*l, false);
  for (VKT_Light* l : lamps(T::Brake)) EXPECT_FALSE(l->lit());
}

// The lamps are updated by their car's bank: a lamp switched off leaves it and keeps what it
// showed; switched on again it follows the car from that frame. With every lamp off the bank
// leaves the frame, and it comes back with the first lamp switched on.
TEST_F(Lights, ASwitchedOffLampKeepsItsLookAndFollowsTheCarAgainWhenSwitchedOn) {
  VKT_LampBank* bank = car->get_component<VKT_LampBank>();
  ASSERT_NE(bank, nullptr);
  const std::size_t all = car->object().get_components_in_children<VKT_Light>(true).size();
  EXPECT_EQ(bank->size(), all);

  const VKTSettings& s = VKTSettings::Instance();
  VKT_Light* left = lamps(T::LowBeam).front();
  left->set_enabled(false);
  EXPECT_EQ(bank->size(), all - 1);
  tap(s.lowBeamHeadlightsKB);
  EXPECT_FALSE(left->lit());
  expect_shows(*left, false);
  for (VKT_Light* l : lamps(T::LowBeam))
    if (l != left) expect_shows(*l, true);

  left->set_enabled(true);
  step();
  EXPECT_EQ(bank->size(), all);
  EXPECT_TRUE(left->lit());
  expect_shows(*left, true);

  for (VKT_Light* l : car->object().get_components_in_children<VKT_Light>(true)) l->set_enabled(false);
  EXPECT_EQ(bank->size(), 0u);
  EXPECT_FALSE(bank->enabled());
  tap(s.lowBeamHeadlightsKB);  // off, unseen
  for (VKT_Light* l : lamps(T::LowBeam)) EXPECT_TRUE(l->lit());
  left->set_enabled(true);
  EXPECT_TRUE(bank->enabled());
  step();
  EXPECT_FALSE(left->lit());
  expect_shows(*left, false);
}

// A lamp destroyed while its car drives on leaves the bank; the others carry on.
TEST_F(Lights, ADestroyedLampLeavesTheBank) {
  VKT_LampBank* bank = car->get_component<VKT_LampBank>();
  ASSERT_NE(bank, nullptr);
  const std::size_t all = bank->size();
  e.destroy(lamps(T::Brake).front()->object());
  step();
  EXPECT_EQ(bank->size(), all - 1);
  e.input().hold_axis("Vertical", 1.0f);
  run(1.0f);
  e.input().hold_axis("Vertical", -1.0f);
  step(2);
  ASSERT_EQ(lamps(T::Brake).size(), 1u);
  EXPECT_EQ(lit(T::Brake), 1);
}

}  // namespace
