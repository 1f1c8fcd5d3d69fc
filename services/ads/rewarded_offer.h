#pragma once
// The game's side of rewarded videos, shared by the four offers (the gift, the doubled race
// rewards, the vehicle-2 unlock and the fuel video):
//   - the service identifiers from the "ads" section of content/settings.json
//   - showing: nothing at all when no video is ready, else the video with the offer's handler
//   - the outcome's log line
// Offers never tell the player anything; only the log hears of a failed or skipped video.

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "services/ads/rewarded_videos.h"

struct AdSettings {
  std::string game_id;             // the service's identifier of the game
  std::string rewarded_placement;  // the one placement every rewarded video uses
  bool test_mode = true;           // always on: the game's videos are test videos
};

// Read once per run from content/settings.json; a missing or malformed "ads" section is a content
// error (the game stops with a message naming the file).
const AdSettings& ad_settings();

// Initialises the service with the game's identifier and test mode (safe to repeat).
void init_rewarded_videos();

// Shows the rewarded video if one is ready, else does nothing. The handler runs on the main
// thread after the video closes, only while `owner` still exists (a scene change may have taken
// it away). Returns whether a video was shown.
bool show_rewarded_video(engine::Component& owner, std::function<void(ads::ShowResult)> handler);

// Writes the outcome's log line; true when the video was watched to its end:
//   Failed   -> error "The ad failed to be shown."
//   Skipped  -> info  "The ad was skipped before reaching the end."
//   Finished -> info  "The ad was successfully shown."
bool log_video_result(ads::ShowResult result);
