#pragma once
// CarWallet: what a car pays into and is charged by, found on its HUD canvas (`CanvasVKT`). The
// economy's wallet (Money, economy/money.h) is one, so the controller needs nothing of the
// economy: the car sits below the economy in the layer order, and the economy fills this in.
// Without a wallet on the canvas, nothing is paid or charged.

#include "engine/core/behaviour.h"

class CarWallet : public engine::Behaviour {
 public:
  // One physics step of drifting while drift earnings are on (Money: DriftCash, +1 cash).
  virtual void pay_drift() = 0;
  // The paid fuel refill, charged whatever the balance (Money: RefillCash, -1000 cash).
  virtual void charge_refill() = 0;
};
