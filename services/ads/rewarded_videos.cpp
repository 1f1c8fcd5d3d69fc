/*
 * Plays a simulated rewarded video on the engine's widgets and hands its result to the caller's
 * handler. show() either posts a scripted result straight away or stores the handler and builds
 * the video, which frame_input() counts down; close() or the torn-down check then ends it through
 * finish(). The stored handler doubles as the flag that a video is open, so it must be non-empty
 * while one plays. Callers reach the service through ServiceSlot, which prefers an installed one.
 */
#include "services/ads/rewarded_videos.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/ui/widgets.h"

namespace ads {

// The match is exact and case-sensitive; on an unknown word out keeps its old value.
bool parse_outcome(std::string_view text, Outcome& out) {
  static constexpr std::pair<std::string_view, Outcome> kNames[] = {
      {"video", Outcome::Video},     {"finished", Outcome::Finished}, {"skipped", Outcome::Skipped},
      {"failed", Outcome::Failed},   {"unready", Outcome::Unready},
  };
  for (const auto& [name, o] : kNames)
    if (name == text) {
      out = o;
      return true;
    }
  return false;
}

// --- TestModeAds --------------------------------------------------------------------------------

TestModeAds::TestModeAds(engine::Engine& engine) : engine_(engine) { engine_.add_system(this); }

// The engine was given this pointer in the constructor, so it must be taken back before the object
// goes.
TestModeAds::~TestModeAds() { engine_.remove_system(this); }

void TestModeAds::initialize(const std::string& game_id, bool test_mode) {
  ++initialize_count_;
  // Networks keep the first identifiers of a run; so do we. The identifier is never logged.
  if (initialized_) return;
  initialized_ = true;
  game_id_ = game_id;
  test_mode_ = test_mode;
}

bool TestModeAds::is_ready(const std::string& placement) {
  return initialized_ && !placement.empty() && !showing() && next_ != Outcome::Unready;
}

void TestModeAds::show(const std::string& placement, ResultHandler handler) {
  // An empty handler would make showing() false while the video is up, and calling an empty
  // std::function throws, so a do-nothing one takes its place.
  if (!handler) handler = [](ShowResult) {};
  if (!is_ready(placement)) {
    // Not an error of ours to hide: the caller asked without a ready video.
    engine_.post([h = std::move(handler)] { h(ShowResult::Failed); });
    return;
  }
  // Unready cannot get this far because is_ready() has refused it, so what is left after the
  // branch below is Video.
  const Outcome scripted = next_;
  if (scripted == Outcome::Finished || scripted == Outcome::Skipped || scripted == Outcome::Failed) {
    next_ = Outcome::Video;
    const ShowResult r = scripted == Outcome::Finished  ? ShowResult::Finished
                         : scripted == Outcome::Skipped ? ShowResult::Skipped
                                                        : ShowResult::Failed;
    engine_.post([h = std::move(handler), r] { h(r); });
    return;
  }
  handler_ = std::move(handler);
  open_video();
}

void TestModeAds::open_video() {
  engine::Engine::BuildScope build(engine_);
  engine::SceneObject& root = engine_.create_object("AdVideo");
  root.add_component<engine::Canvas>().sort_order = 1000;
  engine_.keep_across_loads(root);

  engine::SceneObject& bg = engine_.create_object("AdBackground", &root);
  bg.add_component<engine::RectPlacement>().stretch();
  auto& image = bg.add_component<engine::Image>();
  image.color = {0.02f, 0.02f, 0.03f, 0.97f};
  image.corner_radius = 0.0f;

  engine::SceneObject& count = engine_.create_object("AdCountdown", &root);
  count.add_component<engine::RectPlacement>().place({0.5f, 0.5f}, {0, 0}, {400, 120});
  auto& label = count.add_component<engine::TextLabel>();
  label.font_size = 96.0f;
  label.bold = true;

  engine::SceneObject& close_obj = engine_.create_object("AdClose", &root);
  close_obj.add_component<engine::RectPlacement>().place({1.0f, 0.0f}, {-40, 40}, {96, 96});
  auto& button = close_obj.add_component<engine::Button>();
  button.interactable = false;
  button.add_listener([this] { close(); });
  auto& cross = close_obj.add_component<engine::TextLabel>();
  cross.text.push_back('X');  // (a literal assignment trips a GCC 12 -Wrestrict false positive)

  video_ = &root;
  // A zero or negative length gives a video that is over from the start: no countdown text, and a
  // close button that works at once.
  remaining_ = video_seconds > 0.0f ? video_seconds : 0.0f;
  label.text = remaining_ > 0.0f ? std::to_string(static_cast<int>(std::ceil(remaining_))) : "";
  button.interactable = remaining_ <= 0.0f;
}

void TestModeAds::frame_input() {
  if (!showing()) return;
  engine::SceneObject* root = video_.get();
  if (!root || root->marked_for_destroy()) {
    // Someone else tore the video down: it cannot have been watched.
    finish(ShowResult::Failed);
    return;
  }
  if (remaining_ <= 0.0f) return;
  remaining_ -= engine_.time().unscaled_delta_time;
  engine::SceneObject* count = root->find_child("AdCountdown");
  engine::SceneObject* close_obj = root->find_child("AdClose");
  if (remaining_ <= 0.0f) {
    remaining_ = 0.0f;
    if (count)
      if (auto* l = count->get_component<engine::TextLabel>()) l->text.clear();
    if (close_obj)
      if (auto* b = close_obj->get_component<engine::Button>()) b->interactable = true;
  } else if (count) {
    // Rounding up shows 5 for 4.2 seconds left and 1 for 0.3, so 0 is never displayed.
    if (auto* l = count->get_component<engine::TextLabel>())
      l->text = std::to_string(static_cast<int>(std::ceil(remaining_)));
  }
}

// A second click, or a call with no video open, does nothing, so one video gives one result.
void TestModeAds::close() {
  if (!showing()) return;
  finish(remaining_ > 0.0f ? ShowResult::Skipped : ShowResult::Finished);
}

void TestModeAds::finish(ShowResult r) {
  // Emptying handler_ makes showing() false before the result is posted, so the handler can itself
  // call show() again.
  ResultHandler h = std::exchange(handler_, {});
  if (engine::SceneObject* root = video_.get(); root && !root->marked_for_destroy()) engine_.destroy(*root);
  video_.reset();
  remaining_ = 0.0f;
  // Delivered from the frame loop, never from inside the close click or show().
  engine_.post([h = std::move(h), r] { h(r); });
}

// --- the slot -----------------------------------------------------------------------------------

ServiceSlot::ServiceSlot(engine::Engine& engine) : engine_(engine) {}

// The fallback is the same engine service that test_mode_service() returns. install() destroys the
// service it replaces, so a reference from here must not be kept across it.
RewardedVideos& ServiceSlot::get() {
  if (installed_) return *installed_;
  return engine_.service<TestModeAds>();
}

RewardedVideos& service() { return engine::Engine::current().service<ServiceSlot>().get(); }

TestModeAds& test_mode_service() { return engine::Engine::current().service<TestModeAds>(); }

}  // namespace ads
