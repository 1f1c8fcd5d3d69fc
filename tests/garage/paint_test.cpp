// Paint shops: stored codes, least cash, clear glass, and the family's tint confirm names.
#include <gtest/gtest.h>

#include <memory>

#include "economy/money.h"
#include "engine/core/engine.h"
#include "garage/color_changer.h"

namespace {

// The odd names exist where the scenes bind them, and nowhere else.
template <class T> constexpr bool has6 = requires(T c) { c.confirmveh6window50(); };
// Inside a template, a call to a method the type lacks makes the requires expression false instead
// of stopping the build, so absence can be asserted as well as presence.
template <class T> constexpr bool has4 = requires(T c) { c.confirmveh4window100(); };
template <class T> constexpr bool has7 = requires(T c) { c.confirmveh7window50(); };
template <class T> constexpr bool has9 = requires(T c) { c.confirmveh9window50(); };
template <class T> constexpr bool has10 = requires(T c) { c.confirmveh10window50(); };
template <class T> constexpr bool has12 = requires(T c) { c.confirmveh12window50(); };
template <class T> constexpr bool has13 = requires(T c) { c.confirmveh13window50(); };
// These run at compile time: ColorChanger7 must answer to confirmveh6window50 and must not have
// confirmveh7window50. Tidying up one of these names breaks the build here before it can break a
// binding by name.
static_assert(has6<ColorChanger7> && has4<ColorChanger7> && !has7<ColorChanger7>);
static_assert(has6<ColorChanger6> && has4<ColorChanger6> && has4<ColorChanger5> && has4<ColorChanger4>);
static_assert(!has4<ColorChanger8> && !has6<ColorChanger5>);
static_assert(has9<ColorChanger10> && !has10<ColorChanger10> && has9<ColorChanger9>);
static_assert(has12<ColorChanger13> && !has13<ColorChanger13>);

// One engine, one wallet and three grey materials serve every shop opened from the same fixture.
// The 0.5 grey is the untouched state, so a test can tell a material that was painted from one
// that was left alone.
struct PaintShop {
  engine::Engine e;
  std::shared_ptr<engine::Material> body = engine::Material::make("b", {0.5f, 0.5f, 0.5f, 1});
  std::shared_ptr<engine::Material> wheels = engine::Material::make("w", {0.5f, 0.5f, 0.5f, 1});
  std::shared_ptr<engine::Material> glass = engine::Material::make("g", {0.5f, 0.5f, 0.5f, 0.5f});
  Money* money = nullptr;

  // The object stays inactive until the shop has its materials and wallet, because activation is
  // what applies the stored codes. Activating it before the wiring would leave the codes with
  // nothing to paint.
  ColorChanger* open(int n) {
    auto& o = e.create_object("ColorChanger" + std::to_string(n));
    o.set_active(false);  // created when first shown, as in the showroom
    ColorChanger* c = add_color_changer(o, n);
    c->vehmat = body;
    c->vehwheels = wheels;
    c->vehwindow = glass;
    if (!money) money = &e.create_object("Wallet").add_component<Money>();
    c->moneyclass = money;
    // The links run both ways: moneyclass leads from the shop to the wallet, and colorc[n] from
    // the wallet to the shop of vehicle n. Opening the same number again replaces the entry with
    // the newer shop.
    money->colorc[n] = c;
    o.set_active(true);
    return c;
  }
};

TEST(PaintShop, CreationAppliesStoredCodesInRangeOnly) {
  PaintShop s;
  // The codes have to be stored before open(), which applies them as its last step.
  s.e.prefs().set_int("vehicle7color", 6);
  s.e.prefs().set_int("vehicle7wheels", 9);  // out of range: nothing
  s.e.prefs().set_int("vehicle7window", 1);  // clear glass, though the game never writes 1
  ColorChanger* c = s.open(7);
  EXPECT_EQ(s.body->color, c->red);
  EXPECT_EQ(s.wheels->color, (engine::Vec4{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(s.glass->color, c->window0);
}

TEST(PaintShop, LeastCashPerChoice) {
  struct Case {
    const char* op;
    std::int32_t cash;
    std::int32_t left;
    const char* key;
    int code;
  };
  // Paint costs 100 and is sold at exactly 100. Both tints need more than 250 in hand, whatever
  // they cost: with 251, window50mat takes 100 and leaves 151, while window100mat takes 250 and
  // leaves 1.
  const Case cases[] = {
      {"blackcolor", 100, 0, "vehicle3color", 1},         {"blackcolor", 99, 99, "vehicle3color", 0},
      {"orangecolorwheels", 250, 150, "vehicle3wheels", 8}, {"window50mat", 250, 250, "vehicle3window", 0},
      {"window100mat", 250, 250, "vehicle3window", 0},      {"window50mat", 251, 151, "vehicle3window", 2},
      {"window100mat", 251, 1, "vehicle3window", 3},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps cash and codes from carrying over, so a code of 0 means
    // that this row stored nothing.
    PaintShop s;
    s.e.prefs().set_int("Cash", c.cash);
    ColorChanger* shop = s.open(3);
    s.e.frame(1.0f / 60);  // the wallet loads "Cash"
    // Invoke reports that the name was found, not that the purchase went through: the row with 99
    // cash also returns true here.
    ASSERT_TRUE(shop->Invoke(c.op));
    EXPECT_EQ(s.money->Cash, c.left) << c.op << " with " << c.cash;
    EXPECT_EQ(s.e.prefs().get_int(c.key), c.code) << c.op << " with " << c.cash;
  }
}

TEST(PaintShop, ClearGlassLastsUntilTheNextCreation) {
  PaintShop s;
  s.e.prefs().set_int("Cash", 1000);
  ColorChanger* c = s.open(1);
  s.e.frame(1.0f / 60);
  c->window100mat();
  EXPECT_EQ(s.glass->color, c->window100);
  c->window0mat();
  EXPECT_EQ(s.glass->color, c->window0);
  // window0mat changes the glass but not the stored code, which is still the 3 written by
  // window100mat. That is why the next creation brings the tint back.
  EXPECT_EQ(s.e.prefs().get_int("vehicle1window"), 3);
  EXPECT_EQ(s.money->Cash, 750);  // clear glass is free
  s.open(1);  // the paint shop is created again (the next visit to the menu)
  EXPECT_EQ(s.glass->color, c->window100);
}

TEST(PaintShop, OddlyNamedConfirmsActOnTheirOwnVehicle) {
  PaintShop s;
  s.e.prefs().set_int("Cash", 1000);
  // The cast is unchecked and relies on add_color_changer building a ColorChanger7 for number 7.
  auto* seven = static_cast<ColorChanger7*>(s.open(7));
  seven->confirmveh6window50();
  EXPECT_EQ(s.e.prefs().get_int("vehicle7window"), 2);
  EXPECT_EQ(s.e.prefs().get_int("vehicle6window"), 0);
  EXPECT_TRUE(seven->Invoke("confirmveh4window100"));
  EXPECT_EQ(s.e.prefs().get_int("vehicle7window"), 3);
  EXPECT_FALSE(seven->Invoke("confirmveh7window50"));
  // The wallet's tint of vehicle 13 reaches vehicle 13's paint shop through its odd name.
  s.open(13);
  s.e.frame(1.0f / 60);
  s.money->veh13window50();
  EXPECT_EQ(s.e.prefs().get_int("vehicle13window"), 2);
  EXPECT_EQ(s.e.prefs().get_int("vehicle12window"), 0);
  // Only the wallet's own tint shows in the balance, 1000 - 100 = 900. The two confirms on vehicle
  // 7 ran before the frame in which the wallet loads its cash.
  EXPECT_EQ(s.money->Cash, 900);
}

TEST(PaintShop, BodyAndWheelsAreIndependentAndRepeatsChargeAgain) {
  PaintShop s;
  s.e.prefs().set_int("Cash", 300);
  ColorChanger* c = s.open(2);
  s.e.frame(1.0f / 60);
  c->bluecolor();
  c->bluecolor();
  c->blackcolorwheels();
  // Three jobs at 100 each use up the 300, including the second blue on a body that is already
  // blue.
  EXPECT_EQ(s.money->Cash, 0);
  EXPECT_EQ(s.body->color, c->blue);
  EXPECT_EQ(s.wheels->color, c->Black);
  EXPECT_EQ(c->vehiclecolor(), 3);
  EXPECT_EQ(c->vehiclewheels(), 1);
}

TEST(PaintShop, WithoutAPaintShopNothingIsCharged) {
  PaintShop s;
  s.e.prefs().set_int("Cash", 500);
  // Opening shop 1 is what creates the wallet, and it fills only colorc[1], so the entry for
  // vehicle 5 stays unset.
  s.open(1);
  s.e.frame(1.0f / 60);
  s.money->veh5red();  // no paint shop of vehicle 5 in this scene
  EXPECT_EQ(s.money->Cash, 500);
  EXPECT_EQ(s.e.prefs().get_int("vehicle5color"), 0);
}

}  // namespace
