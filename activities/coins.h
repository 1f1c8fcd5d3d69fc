#pragma once
// Coins: on the player car. Thirty coins stand in the world, tagged "coin1" .. "coin30"; driving
// through one collects it for good: it goes out, 300 are paid, the pop-up shows for 2 s, and 1 is
// stored under its tag as key so that it stays gone in every later visit. At start-up the coins
// stored as 1 go out (any other stored value leaves the coin shown).

#include <array>
#include <cstdint>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class Coins : public engine::Behaviour {
 public:
  static constexpr int kCoins = 30;
  std::array<std::int32_t, kCoins> coin{};                    // coin1 .. coin30: collected flags
  std::array<engine::Ref<engine::SceneObject>, kCoins> Coin;  // Coin1 .. Coin30, found by tag
  engine::Ref<engine::SceneObject> Canvas;                    // tag "CanvasVKT"
  engine::Ref<engine::SceneObject> AddCoinsTextObj;           // tag "AddCoinsText"

  void on_start() override;
  void on_trigger_enter(engine::Collider& other) override;
};
