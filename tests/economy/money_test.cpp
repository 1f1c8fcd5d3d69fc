// The wallet: loading, display, the fixed-amount operations and their writes.

#include "economy/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "economy/save_keys.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr std::int32_t kAbsent = std::numeric_limits<std::int32_t>::min() + 7;  // a value no test stores

// Counts writes per key, on top of the memory store.
class CountingPrefs final : public engine::Preferences {
 public:
  std::int32_t get_int(const std::string& k, std::int32_t d) override { return mem.get_int(k, d); }
  float get_float(const std::string& k, float d) override { return mem.get_float(k, d); }
  std::string get_string(const std::string& k, const std::string& d) override { return mem.get_string(k, d); }
  void set_int(const std::string& k, std::int32_t v) override {
    ++writes[k];
    mem.set_int(k, v);
  }
  void set_float(const std::string& k, float v) override {
    ++writes[k];
    mem.set_float(k, v);
  }
  void set_string(const std::string& k, const std::string& v) override {
    ++writes[k];
    mem.set_string(k, v);
  }
  engine::MemoryPreferences mem;
  std::map<std::string, int> writes;
};

// A HUD canvas with the wallet and its text, as the open world has it.
class MoneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_log_quiet(true);
    e_.set_prefs(&prefs_);
  }
  Money& make_wallet(std::int32_t starting_cash = 0) {
    engine::SceneObject& canvas = e_.create_object("HUD");
    canvas.set_tag("CanvasVKT");
    engine::SceneObject& text = e_.create_object("Cashtext", &canvas);
    label_ = &text.add_component<engine::TextLabel>();
    Money& m = canvas.add_component<Money>();
    m.Cash = starting_cash;
    m.Cashtext = label_;
    return m;
  }
  std::int32_t stored() { return prefs_.get_int(save_keys::kCash, kAbsent); }

  CountingPrefs prefs_;
  engine::Engine e_;
  engine::TextLabel* label_ = nullptr;
};

TEST(MoneyFormat, GroupsDigitsInThreesAndAppendsTheDollarSign) {
  struct Case {
    std::int32_t cash;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 $"},
      {999, "999 $"},
      {1000, "1,000 $"},
      {1500, "1,500 $"},
      {1234567, "1,234,567 $"},
      {-200, "-200 $"},
      {-1000, "-1,000 $"},
      {-999999, "-999,999 $"},
      {std::numeric_limits<std::int32_t>::max(), "2,147,483,647 $"},
      {std::numeric_limits<std::int32_t>::min(), "-2,147,483,648 $"},  // no magnitude in 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(Money::FormatCash(c.cash), c.text) << c.cash;
}

TEST_F(MoneyTest, ShowsTheStartingCashOrTheStoredBalance) {
  // No stored cash and none configured.
  make_wallet();
  e_.frame(kFrame);
  EXPECT_EQ(label_->text, "0 $");

  // A starting cash is the default of an absent entry, and is not written by loading.
  engine::Engine second;
  CountingPrefs fresh;
  second.set_prefs(&fresh);
  engine::SceneObject& o = second.create_object("HUD");
  auto& l = second.create_object("Cashtext", &o).add_component<engine::TextLabel>();
  Money& m = o.add_component<Money>();
  m.Cash = 12000;
  m.Cashtext = &l;
  second.frame(kFrame);
  EXPECT_EQ(l.text, "12,000 $");
  EXPECT_EQ(fresh.writes.count("Cash"), 0u);

  // A stored balance, negative included, wins over the starting cash.
  fresh.set_int("Cash", -700);
  Money& later = second.create_object("HUD2").add_component<Money>();
  later.Cash = 12000;
  second.frame(kFrame);
  EXPECT_EQ(later.Cash, -700);
}

TEST_F(MoneyTest, EveryOperationChangesTheBalanceByItsAmountAndWritesIt) {
  // The amounts as the game pays and charges them.
  const std::map<std::string, std::int32_t> amounts = {
      {"Add0", 0},           {"Add10", 10},          {"Add20", 20},          {"Add30", 30},
      {"Add30cash", 30},     {"Add40", 40},          {"Add50", 50},          {"Add60", 60},
      {"Add70", 70},         {"Add80", 80},          {"Add90", 90},          {"Add100", 100},
      {"Add110", 110},       {"Add120", 120},        {"Add130", 130},        {"Add140", 140},
      {"Add150", 150},       {"Add160", 160},        {"Add170", 170},        {"Add180", 180},
      {"Add100Cash", 100},   {"Add250Cash", 250},    {"Add300", 300},        {"Add500Cash", 500},
      {"Add1000Cash", 1000}, {"Add1200Cash", 1200},  {"Add1500Cash", 1500},  {"Add2000Cash", 2000},
      {"Add3000Cash", 3000}, {"Add4500Cash", 4500},  {"DriftCash", 1},       {"FreeCash", 3000},
      {"Race1Cash", 2000},   {"Race2Cash", 2200},    {"Race3Cash", 3000},    {"Race4Cash", 7000},
      {"Race5Cash", 2200},   {"RefillCash", -1000},  {"minus200", -200},
  };
  ASSERT_EQ(std::size(kCashOperations), amounts.size()) << "an operation was added or lost";
  Money& m = make_wallet(50000);
  e_.frame(kFrame);
  for (const auto& [name, change] : amounts) {
    const std::int32_t before = m.Cash;
    const int writes = prefs_.writes["Cash"];
    ASSERT_TRUE(m.Invoke(name)) << name;
    EXPECT_EQ(m.Cash, before + change) << name;
    EXPECT_EQ(stored(), m.Cash) << name;
    EXPECT_EQ(prefs_.writes["Cash"], writes + 1) << name << " must write exactly once";
  }
  // The members are the same operations.
  const std::int32_t before = m.Cash;
  m.Race4Cash();
  m.minus200();
  EXPECT_EQ(m.Cash, before + 7000 - 200);
}

TEST_F(MoneyTest, Add0StillWritesTheBalance) {
  Money& m = make_wallet(250);
  e_.frame(kFrame);
  ASSERT_EQ(stored(), kAbsent);
  m.Add0();
  EXPECT_EQ(m.Cash, 250);
  EXPECT_EQ(stored(), 250);
}

TEST_F(MoneyTest, UnknownNamesDoNothing) {
  Money& m = make_wallet(100);
  e_.frame(kFrame);
  for (const char* name : {"Add25", "add10", "Race4Mission", "", "RewardRace6", "Race1Cash "}) {
    EXPECT_FALSE(m.Invoke(name)) << name;
    EXPECT_FALSE(Money::HasOperation(name)) << name;
  }
  EXPECT_EQ(m.Cash, 100);
  EXPECT_EQ(prefs_.writes.count("Cash"), 0u);
}

// Drifts on every physics step it is enabled for, as the controller's drift detection does.
class Drifter : public engine::Behaviour {
 public:
  Money* wallet = nullptr;
  int steps = 0;
  void on_physics_step() override {
    ++steps;
    wallet->DriftCash();
  }
};

TEST_F(MoneyTest, TenDriftStepsAddExactlyTen) {
  Money& m = make_wallet(0);
  prefs_.set_int("Cash", 40);
  e_.frame(kFrame);  // the wallet starts: 40
  Drifter& d = e_.create_object("Car").add_component<Drifter>();
  d.wallet = &m;
  e_.frame(kFrame);  // the drifter starts; no physics step of its own yet
  d.steps = 0;
  // 0.02 s frames at the 0.02 s physics step: one step each.
  for (int i = 0; i < 10; ++i) e_.frame(e_.time().fixed_delta_time);
  ASSERT_EQ(d.steps, 10);
  EXPECT_EQ(m.Cash, 50);
  EXPECT_EQ(stored(), 50);
  e_.frame(0.0f);
  EXPECT_EQ(label_->text, "50 $");
}

TEST_F(MoneyTest, ChargesGoBelowZeroAndAreShownNegative) {
  Money& m = make_wallet(500);
  e_.frame(kFrame);
  m.RefillCash();  // 500 - 1000
  e_.frame(kFrame);
  EXPECT_EQ(label_->text, "-500 $");
  EXPECT_EQ(stored(), -500);
  m.Add300();  // a coin: -500 + 300
  e_.frame(kFrame);
  EXPECT_EQ(label_->text, "-200 $");
  EXPECT_EQ(stored(), -200);
}

// The text is made only when it would read differently, yet every frame shows the balance: after
// a direct change of Cash (as the scenes and the scenario words do), over a text someone else
// wrote, on a label swapped in, and back on the label it wrote before.
TEST_F(MoneyTest, EveryFrameShowsTheBalanceWhateverChangedSinceTheLast) {
  Money& m = make_wallet(0);
  prefs_.set_int("Cash", 700);
  e_.frame(kFrame);
  ASSERT_EQ(label_->text, "700 $");
  engine::TextLabel& other = e_.create_object("OtherText").add_component<engine::TextLabel>();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"Cash set", [&] { m.Cash = 1250; }},
      {"label written over", [&] { label_->text = "0 $"; }},
      {"label emptied", [&] { label_->text.clear(); }},
      {"another label", [&] { m.Cashtext = &other; }},
      {"the first label again, as the second left it", [&] {
         other.text = "x";
         label_->text = "1,250 $";
         m.Cashtext = label_;
       }},
      {"Cash back to what the label shows", [&] { m.Cash = 700; }},
  };
  for (const auto& [what, change] : changes) {
    change();
    e_.frame(kFrame);
    EXPECT_EQ(m.Cashtext->text, Money::FormatCash(m.Cash)) << what;
  }
  EXPECT_EQ(label_->text, "700 $");
}

TEST_F(MoneyTest, TheBalanceSaturatesAtTheThirtyTwoBitLimits) {
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
  Money& m = make_wallet();
  prefs_.set_int("Cash", top - 100);
  e_.frame(kFrame);
  m.Add4500Cash();  // would wrap to about -2.1 billion
  EXPECT_EQ(m.Cash, top);
  EXPECT_EQ(stored(), top);
  m.DriftCash();
  EXPECT_EQ(m.Cash, top);
  m.RefillCash();
  EXPECT_EQ(m.Cash, top - 1000);

  m.Cash = bottom + 500;
  m.RefillCash();
  EXPECT_EQ(m.Cash, bottom);
  EXPECT_EQ(stored(), bottom);
}

TEST_F(MoneyTest, APayoutBeforeTheWalletStartsKeepsTheStoredBalance) {
  // Physics steps (and the triggers that pay) run before the first frame's starts.
  prefs_.set_int("Cash", 5000);
  Money& m = make_wallet(0);
  m.Add300();
  EXPECT_EQ(stored(), 5300);
  e_.frame(kFrame);
  EXPECT_EQ(m.Cash, 5300);
  EXPECT_EQ(label_->text, "5,300 $");
}

TEST_F(MoneyTest, TheNextScenesWalletContinuesFromTheEntry) {
  Money& m = make_wallet(1000);
  e_.frame(kFrame);
  m.Race2Cash();
  e_.destroy(m.object());
  e_.frame(kFrame);  // left the open world right after the payout
  Money& menu = e_.create_object("Menu").add_component<Money>();
  menu.Cash = 1000;  // the menu's own starting cash
  e_.frame(kFrame);
  EXPECT_EQ(menu.Cash, 3200);
}

}  // namespace
