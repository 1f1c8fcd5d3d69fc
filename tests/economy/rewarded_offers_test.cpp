// The rewarded-video offers of the wallet and of the gift: nothing without a finished video,
// the exact log lines, and rewards paid once.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "economy/free_cash.h"
#include "economy/money.h"
#include "services/ads/rewarded_offer.h"
#include "garage/car_select_menu.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"
#include "services/ads/rewarded_videos.h"

namespace {

// One step of a 60 Hz game, so 60 frames make a second and 6 * 60 frames make six.
constexpr float kFrame = 1.0f / 60.0f;
// The default handed to get_int. Getting it back means the key was never written, which comparing
// with 0 or with the opening 1000 could not tell. It is -2147483641, far from any amount these
// tests pay or store.
constexpr std::int32_t kAbsent = std::numeric_limits<std::int32_t>::min() + 7;

// One scene with a wallet, the gift and its button, and race 4's doubling control.
struct World {
  // The preferences are only referenced, so they must outlive the World. They are set before any
  // component is made, because the first frame reads what an earlier run stored.
  explicit World(engine::MemoryPreferences& p) {
    e.set_prefs(&p);
    engine::SceneObject& canvas = e.create_object("HUD");
    canvas.set_tag("CanvasVKT");
    money = &canvas.add_component<Money>();
    // Set before the first frame. With nothing stored it stays 1000, while a stored "Cash"
    // replaces it, as the restart test shows.
    money->Cash = 1000;
    button = &e.create_object("FreeCashButton", &canvas);
    gift = &e.create_object("FreeCash").add_component<FreeCash>();
    // Wired before the first frame, since that is when a gift already taken hides its button.
    gift->FreeCashButton = button;
    double4 = &e.create_object("Race4DoubleBut", &canvas);
    double4->set_tag("Race4Double");
    // The listener captures this, so a World must stay where it was built: a copy or a move would
    // leave the click pointing at the old one.
    double4->add_component<engine::Button>().add_listener([this] { money->RewardRace4(); });
    e.frame(kFrame);  // everything starts
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e.frame(kFrame);
  }
  // Owns every object below; the pointers are plain views into it and die with it.
  engine::Engine e;
  Money* money = nullptr;
  FreeCash* gift = nullptr;
  engine::SceneObject* button = nullptr;
  engine::SceneObject* double4 = nullptr;
};

// The preferences belong to the fixture, not to a World, so two Worlds built one after the other
// in a test behave like two runs of the game over one save.
class OffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_log_quiet(true);
    engine::clear_log();
  }
  std::int32_t stored(const char* key) { return prefs_.get_int(key, kAbsent); }
  engine::MemoryPreferences prefs_;
};

TEST_F(OffersTest, WalletAndGiftInitialiseTheServiceFromTheSettings) {
  World w(prefs_);
  // One call from the wallet and one from the gift, both made during the World's first frame.
  EXPECT_EQ(ads::test_mode_service().initialize_count(), 2);
  EXPECT_TRUE(ads::test_mode_service().test_mode()) << "the game asks for test videos only";
  EXPECT_FALSE(ad_settings().game_id.empty());
  EXPECT_TRUE(ads::service().is_ready(ad_settings().rewarded_placement));
}

// Each offer, started as its control would.
struct Offer {
  // Printed when a check fails, since every offer runs through the same loop.
  const char* name;
  std::function<void(World&)> tap;
};
// Built on the first call and then shared by the tests. The taps take the World as an argument, so
// one list serves any number of fresh scenes.
const std::vector<Offer>& offers() {
  static const std::vector<Offer> list = {
      {"gift", [](World& w) { w.gift->GetCash(); }},
      {"race 1 mission", [](World& w) { w.money->Race1Mission(); }},
      {"race 4 double", [](World& w) { w.double4->get_component<engine::Button>()->click(); }},
      {"race 5 by name", [](World& w) { w.money->Invoke("RewardRace5"); }},
      {"vehicle 2", [](World& w) { w.money->ShowRewardedAd(); }},
  };
  return list;
}

TEST_F(OffersTest, WithNoVideoReadyAnOfferChangesNothingAndLogsNothing) {
  for (const Offer& offer : offers()) {
    // New preferences and a new scene for each offer, so that a payment by one cannot hide in the
    // next one's checks.
    engine::MemoryPreferences p;
    World w(p);
    ads::test_mode_service().set_next_outcome(ads::Outcome::Unready);
    // Cleared after the World has started, so that only lines caused by the tap are counted.
    engine::clear_log();
    offer.tap(w);
    // A few frames, so that a late result would show before the checks.
    w.frames(3);
    EXPECT_EQ(w.money->Cash, 1000) << offer.name;
    // Stricter than the wallet check above: even saving the unchanged 1000 would fail here.
    EXPECT_EQ(p.get_int("Cash", kAbsent), kAbsent) << offer.name;
    EXPECT_EQ(p.get_int("freecash", kAbsent), kAbsent) << offer.name;
    EXPECT_TRUE(w.button->active_self()) << offer.name;
    EXPECT_TRUE(w.double4->active_self()) << offer.name;
    EXPECT_EQ(ads::test_mode_service().video_object(), nullptr) << offer.name;
    EXPECT_TRUE(engine::log_lines().empty()) << offer.name;
  }
}

// Two outcomes times five offers: ten scenes, each expected to log exactly one line at the right
// level and pay nothing.
TEST_F(OffersTest, FailedAndSkippedVideosOnlyLog) {
  struct Case {
    ads::Outcome outcome;
    const char* line;
    engine::LogLevel level;
  };
  const Case cases[] = {
      {ads::Outcome::Failed, "The ad failed to be shown.", engine::LogLevel::Error},
      {ads::Outcome::Skipped, "The ad was skipped before reaching the end.", engine::LogLevel::Info},
  };
  for (const Case& c : cases)
    for (const Offer& offer : offers()) {
      engine::MemoryPreferences p;
      World w(p);
      engine::clear_log();
      ads::test_mode_service().set_next_outcome(c.outcome);
      offer.tap(w);
      w.frames(2);
      EXPECT_EQ(w.money->Cash, 1000) << offer.name;
      EXPECT_EQ(p.get_int("Cash", kAbsent), kAbsent) << offer.name;
      EXPECT_EQ(p.get_int("freecash", kAbsent), kAbsent) << offer.name;
      EXPECT_TRUE(w.button->active_self()) << offer.name;
      const auto lines = engine::log_lines();
      // An ASSERT, because the next lines read lines[0], which does not exist if nothing was
      // logged.
      ASSERT_EQ(lines.size(), 1u) << offer.name;
      EXPECT_EQ(lines[0].text, c.line) << offer.name;
      EXPECT_EQ(lines[0].level, c.level) << offer.name;
    }
}

TEST_F(OffersTest, TheGiftPaysOnceAndItsButtonStaysHiddenAfterARestart) {
  {
    // The inner block ends this World before the restarted one is built, so the second can only
    // learn of the gift from the preferences.
    World w(prefs_);
    // A skipped video comes first to show that it does not use up the gift: the same offer must
    // still pay afterwards.
    ads::test_mode_service().set_next_outcome(ads::Outcome::Skipped);
    w.gift->GetCash();
    w.frames(2);
    EXPECT_EQ(stored("freecash"), kAbsent);
    EXPECT_TRUE(w.button->active_self());

    // Watched to the end, through the real test video and its close control.
    w.gift->GetCash();
    // No outcome is set for this second call, so a video object really opens. It must exist before
    // the code below looks for its close control.
    ASSERT_NE(ads::test_mode_service().video_object(), nullptr);
    // 360 frames are six seconds of game time, enough for the video to count as watched when it is
    // closed.
    w.frames(6 * 60);
    ads::test_mode_service().video_object()->find_child("AdClose")->get_component<engine::Button>()->click();
    // The result reaches the gift within this frame, not at the click.
    w.frames(1);
    EXPECT_TRUE(engine::log_contains("The ad was successfully shown.", engine::LogLevel::Info));
    // 1000 at the start plus the gift of 3000.
    EXPECT_EQ(w.money->Cash, 4000);
    EXPECT_EQ(stored("Cash"), 4000);
    EXPECT_EQ(stored("freecash"), 1);
    EXPECT_EQ(w.gift->freecash, 1);
    EXPECT_FALSE(w.button->active_self());

    // The hidden button can't be tapped, but the operation is public: it pays nothing more.
    ads::test_mode_service().set_next_outcome(ads::Outcome::Finished);
    // A finished video would bring the cash to 7000 if the gift did not check that it was already
    // taken.
    w.gift->GetCash();
    w.frames(2);
    EXPECT_EQ(w.money->Cash, 4000);
  }
  World restarted(prefs_);
  EXPECT_FALSE(restarted.button->active_self());
  EXPECT_EQ(restarted.gift->freecash, 1);
  // The World's constructor put 1000 in the wallet again, so 4000 proves that starting loaded the
  // stored amount.
  EXPECT_EQ(restarted.money->Cash, 4000);
}

TEST_F(OffersTest, AStoredGiftValueOtherThanOneLeavesTheButtonShown) {
  // Only exactly 1 means taken. A test for "not zero" in the gift would hide the button here.
  prefs_.set_int("freecash", 2);
  World w(prefs_);
  EXPECT_TRUE(w.button->active_self());
}

TEST_F(OffersTest, DoublingRaceFourPaysSevenThousandOnceAndHidesItsControl) {
  World w(prefs_);
  w.money->Race4Cash();  // the finish: 1000 + 7000
  ads::test_mode_service().set_next_outcome(ads::Outcome::Finished);
  w.double4->get_component<engine::Button>()->click();
  w.frames(2);
  // 1000 + 7000 for the finish + 7000 for the doubling.
  EXPECT_EQ(w.money->Cash, 15000);
  EXPECT_EQ(stored("Cash"), 15000);
  EXPECT_FALSE(w.double4->active_self());
  // The wallet keeps its own reference to the control, so it still reaches the object after hiding
  // it.
  EXPECT_EQ(w.money->RaceDouble(4).get(), w.double4);
  // The control is gone: the scene's finder no longer sees it.
  EXPECT_EQ(engine::find_with_tag("Race4Double"), nullptr);
}

TEST_F(OffersTest, EachRaceMissionPaysItsRaceAgainEvenWithoutADoublingControl) {
  struct Case {
    int race;
    std::function<void(Money&)> mission;
    std::int32_t reward;
  };
  // Race 4 is missing because it has no mission operation, as the last check of this test
  // confirms; its second payment comes through RewardRace4.
  const Case cases[] = {
      {1, [](Money& m) { m.Race1Mission(); }, 2000},
      {2, [](Money& m) { m.Race2Mission(); }, 2200},
      {3, [](Money& m) { m.Race3Mission(); }, 3000},
      {5, [](Money& m) { m.Race5Mission(); }, 2200},
  };
  for (const Case& c : cases) {
    engine::MemoryPreferences p;
    World w(p);  // only race 4 has a control in this scene
    ads::test_mode_service().set_next_outcome(ads::Outcome::Finished);
    c.mission(*w.money);
    w.frames(2);
    // For race 2, 1000 + 2200 = 3200, in the wallet and in the store alike.
    EXPECT_EQ(w.money->Cash, 1000 + c.reward) << "race " << c.race;
    EXPECT_EQ(p.get_int("Cash", kAbsent), 1000 + c.reward) << "race " << c.race;
    // Empty, as no object in the scene carries this race's tag. The reward must be paid without
    // trying to hide a control that is not there.
    EXPECT_FALSE(w.money->RaceDouble(c.race)) << "race " << c.race;
    EXPECT_TRUE(w.double4->active_self()) << "race " << c.race;
  }
  EXPECT_FALSE(Money::HasOperation("Race4Mission"));
}

TEST_F(OffersTest, AResultForAWalletThatIsGoneIsDropped) {
  World w(prefs_);
  w.money->RewardRace4();  // the real video opens
  ASSERT_NE(ads::test_mode_service().video_object(), nullptr);
  // The wallet goes while its video is still open, so the result later arrives for an object that
  // no longer exists.
  w.e.destroy(w.money->object());
  w.frames(6 * 60);
  ads::test_mode_service().video_object()->find_child("AdClose")->get_component<engine::Button>()->click();
  w.frames(2);  // must not touch the destroyed wallet
  // A paid reward would have been saved under this key, so its absence shows that the result was
  // dropped.
  EXPECT_EQ(stored("Cash"), kAbsent);
}

TEST_F(OffersTest, AWatchedVideoUnlocksVehicleTwoWithoutCharging) {
  World w(prefs_);
  // The showroom only as the wallet's callee: on an inactive object it builds nothing.
  engine::SceneObject& showroom = w.e.create_object("CarSelectMenu");
  showroom.set_active(false);
  // Linked by hand, because the unlock goes through the showroom and the World does not build one.
  w.money->carselmen = &showroom.add_component<CarSelectMenu>();

  ads::test_mode_service().set_next_outcome(ads::Outcome::Skipped);
  w.money->ShowRewardedAd();
  w.frames(2);
  // Skipping must leave no trace, not even a stored 0.
  EXPECT_EQ(stored("locked2"), kAbsent);

  ads::test_mode_service().set_next_outcome(ads::Outcome::Finished);
  w.money->ShowRewardedAd();
  w.frames(2);
  EXPECT_EQ(stored("locked2"), 1);
  EXPECT_TRUE(w.money->carselmen->Owned(2));
  EXPECT_EQ(w.money->Cash, 1000);
  // The wallet is not merely unchanged: the unlock does not save it at all.
  EXPECT_EQ(stored("Cash"), kAbsent);
}

}  // namespace
