#pragma once
// FreeCash: the one-time gift of 3000 cash for a rewarded video watched to its end. Offered while
// "freecash" is absent (or anything but 1), with `FreeCashButton` shown; once paid, "freecash" = 1
// and the button stays hidden at every later start.

#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "services/ads/rewarded_videos.h"

class FreeCash : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> FreeCashButton;  // the control that offers the gift (scene)
  std::int32_t freecash = 0;                        // copy of "freecash": 1 once the gift is paid

  // The gift's control: only calls ShowRewardedAd.
  void GetCash() { ShowRewardedAd(); }
  // Shows the video when one is ready; otherwise nothing at all.
  void ShowRewardedAd();
  // On Finished: Money.FreeCash on the scene's first wallet, freecash = 1, "freecash" = 1, button
  // hidden. Failed or skipped: the log line only.
  void HandleShowResult(ads::ShowResult result);

  void on_start() override;
};
