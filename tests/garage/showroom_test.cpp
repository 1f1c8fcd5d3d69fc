// The showroom's state table, purchases and sales, against plain named objects.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "economy/money.h"
#include "engine/core/engine.h"
#include "garage/car_select_menu.h"
#include "garage/select_car_final.h"

namespace {

// A complete showroom built from bare named objects. The engine owns everything the two raw
// pointers refer to, so they are valid as long as the fixture.
struct Showroom {
  engine::Engine e;
  CarSelectMenu* menu = nullptr;
  Money* money = nullptr;

  // The preferences go in before any object is built, so the menu and the wallet find them when
  // they start. A test that needs Cash must still run one frame before it spends.
  explicit Showroom(std::initializer_list<std::pair<const char*, int>> prefs = {}) {
    for (auto [k, v] : prefs) e.prefs().set_int(k, v);
    engine::Engine::BuildScope scope(e);
    auto& spawn = e.create_object("SpawnCar");
    auto& root = e.create_object("Showroom");
    menu = &root.add_component<CarSelectMenu>();
    menu->SpawnCar = &spawn;
    auto obj = [&](const std::string& name) { return engine::Ref<engine::SceneObject>(&e.create_object(name)); };
    for (int n = 1; n <= 15; ++n) {
      const std::string N = std::to_string(n);
      // The tag goes on each car made from the template, which lets a test count the copies in the
      // scene.
      menu->Vehicle[n] = engine::Template{"Vehicle" + N, [](engine::SceneObject& r) { r.set_tag("Player"); }};
      // The index is the vehicle a control leads to, not the one it is shown with: vehicle 3 shows
      // Next4 and Back2. So there is no Next1 and no Back15.
      if (n >= 2) menu->Next[n] = obj("Next" + N);
      if (n <= 14) menu->Back[n] = obj("Back" + N);
      menu->Select[n] = obj("Select" + N);
      menu->TuningBut[n] = obj("TuningBut" + N);
      menu->TuningPanel[n] = obj("TuningPanel" + N);
      menu->ColorChanger[n] = obj("ColorChanger" + N);
      menu->CarInfo[n] = obj("CarInfo" + N);
      // Vehicles 1, 5 and 9 are not traded, and their Locked and Sell entries stay unset. The menu
      // has to cope with those empty references.
      if (shop::tradable(n)) {
        menu->Locked[n] = obj("Locked" + N);
        menu->Sell[n] = obj("Sell" + N);
      }
      // New objects start active, and the expected table never lists a tuning panel, so the panels
      // are closed here.
      menu->TuningPanel[n]->set_active(false);
    }
    money = &e.create_object("Wallet").add_component<Money>();
    money->carselmen = menu;
    // This comes after all the wiring, because it switches off the controls of the other fourteen
    // vehicles.
    menu->ShowControls(1);
  }
  // The find call passes over inactive objects, so a control that exists but is hidden counts as
  // not active.
  bool active(const std::string& name) const { return e.find(name) != nullptr; }
};

// The table, written out independently of the code: in state v, with `owned` the set of owned
// vehicles, exactly these objects are active.
std::set<std::string> expected_active(int v, const std::set<int>& owned) {
  std::set<std::string> out;
  const std::string V = std::to_string(v);
  // The rule is spelled out here instead of calling shop::tradable, so a mistake there shows up as
  // a difference. For an owned vehicle 4 the result is Select4, TuningBut4, Sell4, ColorChanger4,
  // CarInfo4, Back3 and Next5.
  const bool tradable = !(v == 1 || v == 5 || v == 9);
  if (owned.count(v)) {
    out.insert("Select" + V);
    out.insert("TuningBut" + V);
    if (tradable) out.insert("Sell" + V);
  } else if (tradable) {
    out.insert("Locked" + V);
  }
  out.insert("ColorChanger" + V);
  out.insert("CarInfo" + V);
  if (v >= 2) out.insert("Back" + std::to_string(v - 1));
  if (v <= 14) out.insert("Next" + std::to_string(v + 1));
  return out;
}

std::set<std::string> actual_active(engine::Engine& e) {
  std::set<std::string> out;
  for (const auto& o : e.objects()) {
    const std::string& n = o->name();
    // The fixture's own objects and the car copies are not controls. Calling rfind with position 0
    // tests for a prefix, so it skips the copies of every vehicle.
    if (n == "SpawnCar" || n == "Showroom" || n == "Wallet" || n.rfind("Vehicle", 0) == 0) continue;
    if (o->active_in_hierarchy()) out.insert(n);
  }
  return out;
}

TEST(Showroom, EveryStateShowsExactlyItsControlsAndOneCar) {
  // Vehicles 4 and 12 bought earlier; 7 stored as 2, which counts as owned too.
  Showroom s({{"locked4", 1}, {"locked12", 1}, {"locked7", 2}});
  // Vehicles 1, 5 and 9 are owned without a stored key; the other three come from the preferences
  // above.
  const std::set<int> owned{1, 4, 5, 7, 9, 12};
  s.e.frame(1.0f / 60);
  EXPECT_EQ(actual_active(s.e), expected_active(1, owned));
  // Up through every state, then down again.
  std::vector<int> path;
  // The walk goes 2 to 15 and back down to 1, which is 28 moves. States 2 to 14 are entered from
  // both sides, so controls left over from either neighbour would be noticed.
  for (int v = 2; v <= 15; ++v) path.push_back(v);
  for (int v = 14; v >= 1; --v) path.push_back(v);
  for (int v : path) {
    // The direction picks the name and the number is the destination: going from 4 to 5 calls
    // Next5void, coming back from 6 calls Back5void.
    ASSERT_TRUE(s.menu->Invoke((v > s.menu->shown() ? "Next" : "Back") + std::to_string(v) + "void"));
    s.e.frame(1.0f / 60);
    EXPECT_EQ(actual_active(s.e), expected_active(v, owned)) << "state " << v;
    // Exactly one tagged object means the previous car went away when the new one was made.
    EXPECT_EQ(s.e.find_all_with_tag("Player").size(), 1u) << "state " << v;
    EXPECT_EQ(s.menu->instantiatedobj()->name(), "Vehicle" + std::to_string(v));
  }
}

TEST(Showroom, AFreshInstallationOwnsOneFiveAndNine) {
  Showroom s;
  s.e.frame(1.0f / 60);
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(s.menu->Owned(n), n == 1 || n == 5 || n == 9) << n;
}

TEST(Showroom, BuyingNeedsThePriceAndSellingPaysTheRefund) {
  struct Case {
    int vehicle;
    std::int32_t cash;
    bool bought;
    std::int32_t left;
  };
  // Prices: 3 12000, 8 30000, 15 49000.
  const Case cases[] = {{3, 12000, true, 0}, {3, 11999, false, 11999}, {8, 30500, true, 500},
                        {15, 48999, false, 48999}, {15, 49000, true, 0}};
  for (const Case& c : cases) {
    Showroom s({{"Cash", c.cash}});
    s.e.frame(1.0f / 60);
    // Select and Locked are shown only for the current vehicle, so the menu has to stand on it
    // before the checks below mean anything.
    s.menu->MoveTo(c.vehicle);
    // The result says that the name is known. It is true for a refused purchase too.
    ASSERT_TRUE(s.money->ShopInvoke("BuyVehicle" + std::to_string(c.vehicle)));
    EXPECT_EQ(s.money->Cash, c.left) << c.vehicle << " with " << c.cash;
    // No frame runs between the purchase and this read, so the new balance has to be stored at
    // once.
    EXPECT_EQ(s.e.prefs().get_int("Cash"), c.left);
    EXPECT_EQ(s.e.prefs().get_int("locked" + std::to_string(c.vehicle)), c.bought ? 1 : 0);
    EXPECT_EQ(s.active("Select" + std::to_string(c.vehicle)), c.bought);
    EXPECT_EQ(s.active("Locked" + std::to_string(c.vehicle)), !c.bought);
  }
}

TEST(Showroom, ASaleRefundsOnceAndBuyingBackCostsTheFullPrice) {
  Showroom s({{"Cash", 14000}});
  s.e.frame(1.0f / 60);
  s.menu->MoveTo(4);
  s.money->BuyVehicle4();  // 14000 - 14000 = 0
  s.money->SellVehicle4();  // 0 + 6400
  EXPECT_EQ(s.money->Cash, 6400);
  // A second press of a stale sell control pays nothing more.
  s.money->SellVehicle4();
  EXPECT_EQ(s.money->Cash, 6400);
  s.money->BuyVehicle4();  // 6400 < 14000: nothing
  EXPECT_FALSE(s.menu->Owned(4));
  EXPECT_EQ(s.money->Cash, 6400);
  // 6400 + 7600 = 14000, exactly the price, so the purchase that follows empties the wallet.
  s.money->Apply(7600);
  s.money->BuyVehicle4();
  s.money->BuyVehicle4();  // already owned: not charged twice
  EXPECT_EQ(s.money->Cash, 0);
  EXPECT_TRUE(s.menu->Owned(4));
}

// A sale takes back the car and nothing else: its paint, wheels, glass and tuning stay stored,
// and the carrier keeps the chosen number.
TEST(Showroom, ASaleLeavesPaintTuningAndTheChoiceAlone) {
  // Each value differs from the 0 that a missing key reads as, so a sale that cleared one of them
  // would fail the checks below.
  Showroom s({{"locked3", 1}, {"vehicle3color", 6}, {"vehicle3wheels", 2}, {"vehicle3window", 3}});
  s.e.prefs().set_float("Vehicle3_FrontCamber", 4.5f);
  s.e.prefs().set_float("Vehicle3_RearSuspensionsDistance", 0.3f);
  auto& carrier = s.e.create_object("SelectCarFinal");
  carrier.set_tag("SelectCarFinal");
  carrier.add_component<SelectCarFinal>().SelectCarFinalInt = 3;
  s.e.frame(1.0f / 60);
  s.menu->MoveTo(3);
  s.money->SellVehicle3();
  EXPECT_EQ(s.e.prefs().get_int("locked3"), 0);
  EXPECT_EQ(s.e.prefs().get_int("vehicle3color"), 6);
  EXPECT_EQ(s.e.prefs().get_int("vehicle3wheels"), 2);
  EXPECT_EQ(s.e.prefs().get_int("vehicle3window"), 3);
  EXPECT_FLOAT_EQ(s.e.prefs().get_float("Vehicle3_FrontCamber"), 4.5f);
  EXPECT_FLOAT_EQ(s.e.prefs().get_float("Vehicle3_RearSuspensionsDistance"), 0.3f);
  EXPECT_EQ(carrier.get_component<SelectCarFinal>()->SelectCarFinalInt, 3);
}

TEST(Showroom, VehicleTwoSellsForTwoThousandAndIsConfirmedAgain) {
  Showroom s;
  s.e.frame(1.0f / 60);
  s.menu->MoveTo(2);
  // The wallet is empty, yet the vehicle becomes owned: this confirm takes no money. The sale then
  // gives 0 + 2000, and confirming again leaves the 2000 alone.
  s.menu->confirmbuyvehicle2();
  EXPECT_TRUE(s.active("Sell2"));
  s.money->SellVehicle2();
  EXPECT_EQ(s.money->Cash, 2000);
  EXPECT_EQ(s.e.prefs().get_int("locked2"), 0);
  s.menu->confirmbuyvehicle2();
  EXPECT_EQ(s.e.prefs().get_int("locked2"), 1);
  EXPECT_EQ(s.money->Cash, 2000);
}

TEST(Showroom, UnknownNamesAndVehiclesDoNothing) {
  Showroom s;
  s.e.frame(1.0f / 60);
  EXPECT_FALSE(s.menu->Invoke("Next16void"));
  EXPECT_FALSE(s.menu->Invoke("confirmbuyvehicle5"));
  EXPECT_FALSE(s.money->ShopInvoke("BuyVehicle9"));
  // 0 and 16 lie just outside the range 1 to 15. The move is ignored rather than clamped or
  // wrapped, and vehicle 1 stays shown with its controls unchanged.
  s.menu->MoveTo(0);
  s.menu->MoveTo(16);
  EXPECT_EQ(s.menu->shown(), 1);
  EXPECT_EQ(actual_active(s.e), expected_active(1, {1, 5, 9}));
}

}  // namespace
