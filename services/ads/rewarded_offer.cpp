/*
 * Reads the ad settings once and uses them both to initialise the video service and to choose the
 * placement to show. An offer calls show_rewarded_video with its handler, and log_video_result
 * turns the outcome into a yes or no.
 */
#include "services/ads/rewarded_offer.h"

#include <nlohmann/json.hpp>

#include "engine/core/ref.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"

namespace {

constexpr const char* kSettingsFile = "settings.json";

AdSettings load_ad_settings() {
  nlohmann::json root;
  std::string error;
  // The code relies on content_error not returning: after a failed check, the lines that follow
  // would use a missing section or value.
  if (!engine::load_content_json(kSettingsFile, root, error)) engine::content_error(kSettingsFile, error);
  const auto section = root.find("ads");
  if (section == root.end() || !section->is_object())
    engine::content_error(kSettingsFile, "the \"ads\" section is missing");
  AdSettings s;
  const auto text = [&](const char* key) -> std::string {
    const auto it = section->find(key);
    if (it == section->end() || !it->is_string() || it->get<std::string>().empty())
      engine::content_error(kSettingsFile, std::string("ads.") + key + " must be a non-empty text");
    return it->get<std::string>();
  };
  s.game_id = text("game_id");
  s.rewarded_placement = text("rewarded_placement");
  // The game asks for test videos only, in every build: "test_mode" may say so, never otherwise.
  const auto tm = section->find("test_mode");
  // A missing key passes, and so does true. False, the number 1 or the text "true" is a content
  // error. The value is not copied, since AdSettings already defaults to true.
  if (tm != section->end() && !(tm->is_boolean() && tm->get<bool>()))
    engine::content_error(kSettingsFile, "ads.test_mode must be true (the game shows test videos only)");
  return s;
}

}  // namespace

const AdSettings& ad_settings() {
  static const AdSettings settings = load_ad_settings();
  return settings;
}

void init_rewarded_videos() {
  const AdSettings& s = ad_settings();
  ads::service().initialize(s.game_id, s.test_mode);
}

bool show_rewarded_video(engine::Component& owner, std::function<void(ads::ShowResult)> handler) {
  ads::RewardedVideos& videos = ads::service();
  const std::string& placement = ad_settings().rewarded_placement;
  // When this returns false the handler is dropped without being called, so a caller must not wait
  // for it.
  if (!videos.is_ready(placement)) return false;
  engine::Ref<engine::Component> alive(owner);
  videos.show(placement, [alive, handler = std::move(handler)](ads::ShowResult r) {
    // The owner may still exist but already be on its way out, so both conditions are tested. If
    // either fails the result is dropped, even though the function returned true.
    if (alive && !alive->being_destroyed()) handler(r);
  });
  return true;
}

bool log_video_result(ads::ShowResult result) {
  switch (result) {
    case ads::ShowResult::Failed:
      engine::log_error("The ad failed to be shown.");
      return false;
    case ads::ShowResult::Skipped:
      engine::log_info("The ad was skipped before reaching the end.");
      return false;
    case ads::ShowResult::Finished:
      engine::log_info("The ad was successfully shown.");
      return true;
  }
  // Reached only by a value outside the three cases, which counts as not watched.
  return false;
}
