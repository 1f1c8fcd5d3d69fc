// The local test-mode service: readiness, the test video and its controls, and the promise the
// game's offers rely on (one result, on the main thread, after the video has closed).

#include "services/ads/rewarded_videos.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/ui/widgets.h"

namespace {

// Sixty frames make one second, so the frame counts below read as time: 120 frames are 2 s, and
// the 5 s video needs about 300.
constexpr float kFrame = 1.0f / 60.0f;
const std::string kPlacement = "rewardedVideo";

class TestModeAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::set_log_quiet(true);
    // Set before any show, because the countdown starting at "5" and the frame counts in the tests
    // are worked out from a five second video.
    ads_.video_seconds = 5.0f;
    ads_.initialize("game", true);
  }
  // Records every result the handler is given.
  ads::ResultHandler recorder() {
    // Appending rather than overwriting makes a second delivery visible: comparing with a
    // one-element vector fails on a repeat as well as on a wrong value. The lambda holds the
    // fixture's `this`, so it may only run while the fixture lives.
    return [this](ads::ShowResult r) { results_.push_back(r); };
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) e_.frame(kFrame);
  }
  // Looks the button up afresh on each call, since the video's objects go away when it closes.
  // Null when no video is open or the control is missing, so tests assert on it before using it.
  engine::Button* close_button() {
    engine::SceneObject* video = ads_.video_object();
    engine::SceneObject* close = video ? video->find_child("AdClose") : nullptr;
    return close ? close->get_component<engine::Button>() : nullptr;
  }

  engine::Engine e_;
  // Must stay declared after e_: members are initialised in declaration order, and this reference
  // is obtained from the engine.
  ads::TestModeAds& ads_ = e_.service<ads::TestModeAds>();
  std::vector<ads::ShowResult> results_;
};

TEST_F(TestModeAdsTest, ReadyOnlyAfterInitialisationAndRepeatedInitialisationIsAccepted) {
  // A separate instance, because SetUp has already initialised the fixture's own and could not
  // show the state before that.
  ads::TestModeAds fresh(e_);
  EXPECT_FALSE(fresh.is_ready(kPlacement));
  fresh.initialize("game", true);
  fresh.initialize("game", true);  // every wallet and gift component does this at start
  EXPECT_TRUE(fresh.is_ready(kPlacement));
  EXPECT_EQ(fresh.initialize_count(), 2);
  EXPECT_FALSE(fresh.is_ready(""));
}

TEST_F(TestModeAdsTest, WatchedToTheEndReportsFinishedOnceAfterClosing) {
  ads_.show(kPlacement, recorder());
  ASSERT_NE(ads_.video_object(), nullptr);
  EXPECT_FALSE(ads_.is_ready(kPlacement));  // one video at a time
  engine::SceneObject* video = ads_.video_object();
  ASSERT_NE(video->get_component<engine::Canvas>(), nullptr);
  ASSERT_NE(video->find_child("AdBackground"), nullptr);
  EXPECT_NE(video->find_child("AdBackground")->get_component<engine::Image>(), nullptr);
  auto* countdown = video->find_child("AdCountdown")->get_component<engine::TextLabel>();
  ASSERT_NE(countdown, nullptr);
  EXPECT_EQ(countdown->text, "5");

  // Two seconds in: 3 s left, and the close control can't be used yet.
  frames(120);
  EXPECT_EQ(countdown->text, "3");
  ASSERT_NE(close_button(), nullptr);
  EXPECT_FALSE(close_button()->interactable);
  // A click on the disabled control must have no effect; the frame after it gives a wrongly queued
  // result the chance to show up.
  close_button()->click();
  frames(1);
  EXPECT_TRUE(results_.empty());

  // 120 + 1 + 200 frames come to about 5.35 s.
  frames(200);  // past the 5 s
  ASSERT_TRUE(close_button()->interactable);
  close_button()->click();
  EXPECT_TRUE(results_.empty()) << "the handler must not run inside the click";
  frames(1);
  ASSERT_EQ(results_, std::vector<ads::ShowResult>{ads::ShowResult::Finished});
  EXPECT_EQ(ads_.video_object(), nullptr);
  EXPECT_EQ(e_.find("AdVideo"), nullptr);
  // Further frames would expose a handler that is kept and called again.
  frames(10);
  EXPECT_EQ(results_.size(), 1u);
  EXPECT_TRUE(ads_.is_ready(kPlacement));
}

TEST_F(TestModeAdsTest, ClosingBeforeTheEndIsSkipped) {
  ads_.show(kPlacement, recorder());
  // One second of five, so the close counts as early. It goes through close() directly, not
  // through the button, which is still disabled at this point.
  frames(60);
  ads_.close();
  ads_.close();  // a second back gesture changes nothing
  frames(2);
  EXPECT_EQ(results_, std::vector<ads::ShowResult>{ads::ShowResult::Skipped});
}

TEST_F(TestModeAdsTest, CountdownRunsInRealTimeWhileTheGameIsPaused) {
  e_.time().time_scale = 0.0f;
  ads_.show(kPlacement, recorder());
  // Five frames beyond the 300 leave room for rounding in the summed frame times. With time_scale
  // at 0, a countdown on scaled time would never move and the button would stay disabled.
  frames(5 * 60 + 5);
  ASSERT_NE(close_button(), nullptr);
  EXPECT_TRUE(close_button()->interactable);
}

TEST_F(TestModeAdsTest, ScriptedOutcomesAreUsedOnceAndDeliveredNextFrame) {
  struct Case {
    ads::Outcome outcome;
    ads::ShowResult result;
  };
  for (const Case c : {Case{ads::Outcome::Finished, ads::ShowResult::Finished},
                       Case{ads::Outcome::Skipped, ads::ShowResult::Skipped},
                       Case{ads::Outcome::Failed, ads::ShowResult::Failed}}) {
    results_.clear();
    ads_.set_next_outcome(c.outcome);
    // A scripted failure still reports ready, unlike Unready: the offer is made and then the show
    // fails.
    ASSERT_TRUE(ads_.is_ready(kPlacement));
    ads_.show(kPlacement, recorder());
    EXPECT_TRUE(results_.empty());
    frames(1);
    EXPECT_EQ(results_, std::vector<ads::ShowResult>{c.result});
    // The show has used up the scripted outcome and put Video back, so each pass has to set its
    // own.
    EXPECT_EQ(ads_.next_outcome(), ads::Outcome::Video);
  }
  // Back to the real test video.
  ads_.show(kPlacement, recorder());
  EXPECT_NE(ads_.video_object(), nullptr);
}

TEST_F(TestModeAdsTest, UnreadyStaysUntilAnotherOutcomeAndShowingAnywayFails) {
  ads_.set_next_outcome(ads::Outcome::Unready);
  EXPECT_FALSE(ads_.is_ready(kPlacement));
  frames(3);
  EXPECT_FALSE(ads_.is_ready(kPlacement));
  ads_.show(kPlacement, recorder());
  // The refused show opens nothing, yet its handler still gets an answer on the next frame, so a
  // caller is not left waiting.
  EXPECT_EQ(ads_.video_object(), nullptr);
  frames(1);
  EXPECT_EQ(results_, std::vector<ads::ShowResult>{ads::ShowResult::Failed});
  ads_.set_next_outcome(ads::Outcome::Finished);
  EXPECT_TRUE(ads_.is_ready(kPlacement));
}

TEST_F(TestModeAdsTest, ASecondShowWhileOneIsOpenFailsWithoutDisturbingTheFirst) {
  std::vector<ads::ShowResult> second;
  ads_.show(kPlacement, recorder());
  ads_.show(kPlacement, [&](ads::ShowResult r) { second.push_back(r); });
  // One frame delivers the second caller's failure while the first video is still open, which is
  // why results_ stays empty until the close below.
  frames(1);
  EXPECT_EQ(second, std::vector<ads::ShowResult>{ads::ShowResult::Failed});
  EXPECT_TRUE(results_.empty());
  ads_.close();
  frames(1);
  EXPECT_EQ(results_, std::vector<ads::ShowResult>{ads::ShowResult::Skipped});
}

TEST_F(TestModeAdsTest, AVideoTornDownByOthersReportsFailedOnce) {
  ads_.show(kPlacement, recorder());
  // Removes the video without going through close(). The caller must still hear back, and three
  // frames leave time for a repeated result to appear.
  e_.destroy(*ads_.video_object());
  frames(3);
  EXPECT_EQ(results_, std::vector<ads::ShowResult>{ads::ShowResult::Failed});
}

TEST(AdOutcome, ParsesTheScenarioWords) {
  struct Case {
    const char* word;
    bool ok;
    ads::Outcome outcome;
  };
  // Matching is case-sensitive, so "Finished" is refused like the empty word. For refused words
  // the expected outcome is the Video that `o` starts with.
  const Case cases[] = {{"finished", true, ads::Outcome::Finished},
                        {"skipped", true, ads::Outcome::Skipped},
                        {"failed", true, ads::Outcome::Failed},
                        {"unready", true, ads::Outcome::Unready},
                        {"Finished", false, ads::Outcome::Video},
                        {"", false, ads::Outcome::Video}};
  for (const Case& c : cases) {
    ads::Outcome o = ads::Outcome::Video;
    EXPECT_EQ(ads::parse_outcome(c.word, o), c.ok) << c.word;
    EXPECT_EQ(o, c.outcome) << c.word;
  }
}

TEST(AdServiceSlot, TheGameWideServiceIsTheTestModeOneUnlessReplaced) {
  engine::Engine e;
  EXPECT_EQ(&ads::service(), static_cast<ads::RewardedVideos*>(&ads::test_mode_service()));
  struct Never final : ads::RewardedVideos {
    void initialize(const std::string&, bool) override {}
    bool is_ready(const std::string&) override { return false; }
    void show(const std::string&, ads::ResultHandler) override {}
  };
  auto never = std::make_unique<Never>();
  // Taken before the move, which leaves `never` null. The slot receives ownership, so this pointer
  // serves only for the comparison.
  Never* raw = never.get();
  e.service<ads::ServiceSlot>().install(std::move(never));
  EXPECT_EQ(&ads::service(), raw);
}

}  // namespace
