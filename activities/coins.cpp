/*
 * Keeps the player car's coin collection: start-up finds the scene objects by tag and hides the
 * coins stored as collected, and a trigger entry is matched against the coin tags to hide, store
 * and pay.
 */
#include "activities/coins.h"

#include <string>

#include "activities/popups.h"
#include "engine/core/engine.h"

namespace {
std::string coin_tag(int n) { return "coin" + std::to_string(n); }  // also the stored key
}

void Coins::on_start() {
  for (int n = 1; n <= kCoins; ++n) Coin[n - 1] = engine::find_with_tag(coin_tag(n));
  Canvas = engine::find_with_tag("CanvasVKT");
  AddCoinsTextObj = engine::find_with_tag("AddCoinsText");
  activities::set_active(AddCoinsTextObj, false);
  engine::Preferences& prefs = engine::Engine::current().prefs();
  for (int n = 1; n <= kCoins; ++n) {
    coin[n - 1] = prefs.get_int(coin_tag(n), 0);
    if (coin[n - 1] == 1) activities::set_active(Coin[n - 1], false);
  }
}

void Coins::on_trigger_enter(engine::Collider& other) {
  const std::string& tag = activities::trigger_tag(other);
  for (int n = 1; n <= kCoins; ++n) {
    // The tags differ by number, so at most one pass gets beyond this test: "coin30" matches n =
    // 30 and uses slot 29.
    if (tag != coin_tag(n)) continue;
    start_routine(activities::ShowFor(AddCoinsTextObj, 2.0));
    activities::set_active(Coin[n - 1], false);
    coin[n - 1] = 1;
    engine::Engine::current().prefs().set_int(coin_tag(n), 1);
    activities::pay(Canvas, "Add300");
  }
}
