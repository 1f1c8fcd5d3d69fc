#include "economy/free_cash.h"

#include "economy/money.h"
#include "services/ads/rewarded_offer.h"
#include "economy/save_keys.h"
#include "engine/core/engine.h"

void FreeCash::on_start() {
  init_rewarded_videos();
  freecash = engine::prefs().get_int(save_keys::kFreeCash);
  if (freecash == 1)
    if (engine::SceneObject* button = FreeCashButton.get()) button->set_active(false);
}

void FreeCash::ShowRewardedAd() {
  show_rewarded_video(*this, [this](ads::ShowResult r) { HandleShowResult(r); });
}

void FreeCash::HandleShowResult(ads::ShowResult result) {
  if (!log_video_result(result)) return;
  // The gift is paid once: a second video finishing (two taps before the first closed) pays nothing.
  if (freecash == 1) return;
  Money* wallet = engine::find_component<Money>();
  if (!wallet) return;  // nobody to pay: the gift stays on offer rather than being lost
  wallet->FreeCash();
  freecash = 1;
  engine::prefs().set_int(save_keys::kFreeCash, freecash);
  if (engine::SceneObject* button = FreeCashButton.get()) button->set_active(false);
}
