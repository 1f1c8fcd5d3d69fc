#pragma once
// Rewarded videos: the interface the game's offers use, the game-wide accessor, and the local
// test-mode service that stands in for an advertising network.
//
// Contract the game relies on:
//   initialize(game_id, test_mode)  may be called again and again (every wallet and every gift
//                                   component calls it at start); later calls with the same values
//                                   change nothing, later calls with other values are ignored.
//   is_ready(placement)             false before the first initialize and while a video is open.
//   show(placement, handler)        the handler runs exactly once, on the main thread, after the
//                                   video has closed, with Finished, Skipped or Failed. It never runs
//                                   inside show() itself. Showing while not ready reports Failed.
// A handler that outlives what it captured is the caller's problem: capture engine::Ref handles.
//
// The services depend on the engine only; the identifiers come from the game's settings.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace ads {

enum class ShowResult { Failed, Skipped, Finished };
using ResultHandler = std::function<void(ShowResult)>;

class RewardedVideos {
 public:
  virtual ~RewardedVideos() = default;
  virtual void initialize(const std::string& game_id, bool test_mode) = 0;
  virtual bool is_ready(const std::string& placement) = 0;
  virtual void show(const std::string& placement, ResultHandler handler) = 0;
};

// What the next video does, for headless runs (the scenario verb `ad`).
//   Video     no script: the test video plays and waits for its close control
//   Finished  the next video reports Finished (Skipped, Failed likewise); used once, then Video
//   Unready   is_ready answers false until another outcome is set
enum class Outcome { Video, Finished, Skipped, Failed, Unready };
// "finished", "skipped", "failed", "unready" (and "video"); false for anything else.
bool parse_outcome(std::string_view text, Outcome& out);

// The local test-mode service: a full-screen test video drawn with the engine's widgets.
//
//   AdVideo (Canvas, sort order 1000, kept across scene loads while it plays)
//     AdBackground  Image, dark, stretched over the screen
//     AdCountdown   TextLabel: whole seconds left, empty once the video has run
//     AdClose       Button: interactable when the countdown ends; click -> Finished
// close() (the platform's back gesture) shuts the video at any time: before the end -> Skipped.
// The countdown runs in real (unscaled) time: pausing the game does not pause the video.
class TestModeAds final : public RewardedVideos, public engine::System {
 public:
  explicit TestModeAds(engine::Engine& engine);
  ~TestModeAds() override;

  void initialize(const std::string& game_id, bool test_mode) override;
  bool is_ready(const std::string& placement) override;
  void show(const std::string& placement, ResultHandler handler) override;

  void set_next_outcome(Outcome o) { next_ = o; }
  Outcome next_outcome() const { return next_; }
  void close();

  bool initialized() const { return initialized_; }
  bool showing() const { return static_cast<bool>(handler_); }
  int initialize_count() const { return initialize_count_; }
  bool test_mode() const { return test_mode_; }  // as the first initialisation asked
  // The video's canvas object while it is shown, else nullptr.
  engine::SceneObject* video_object() const { return video_.get(); }

  float video_seconds = 5.0f;  // length of the test video, real seconds; usually 5

  void frame_input() override;

 private:
  void open_video();
  void finish(ShowResult r);

  engine::Engine& engine_;
  bool initialized_ = false;
  int initialize_count_ = 0;
  std::string game_id_;
  bool test_mode_ = true;
  Outcome next_ = Outcome::Video;
  ResultHandler handler_;  // set while a video is open
  engine::Ref<engine::SceneObject> video_;
  float remaining_ = 0.0f;
};

// The current engine's service slot: the test-mode service unless another has been installed.
class ServiceSlot {
 public:
  explicit ServiceSlot(engine::Engine& engine);
  RewardedVideos& get();
  // Replaces the service (a real network's, a test double). nullptr: back to test mode.
  void install(std::unique_ptr<RewardedVideos> s) { installed_ = std::move(s); }

 private:
  engine::Engine& engine_;
  std::unique_ptr<RewardedVideos> installed_;
};

// The game's rewarded-video service, on the current engine.
RewardedVideos& service();
// The current engine's test-mode service (made on first use); the scenario runner scripts it.
TestModeAds& test_mode_service();

}  // namespace ads
