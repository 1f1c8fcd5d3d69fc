#pragma once
// The two counters that the wallet's shop operations (economy/money_shop.cpp) hand a settled
// purchase to: the showroom, which records a car bought or sold, and a vehicle's paint shop,
// which applies a paid colour. The garage implements them (CarSelectMenu, ColorChanger), so the
// wallet, one layer below the garage, knows no more of it than these calls.

#include "economy/paint_prices.h"
#include "engine/core/behaviour.h"

namespace shop {

class Showroom : public engine::Behaviour {
 public:
  // Whether vehicle n (1..15) is owned; always for the vehicles that cannot be traded.
  virtual bool Owned(int n) const = 0;
  // Called after the price of tradable vehicle n was charged (or its video watched, for 2).
  virtual void ConfirmBuy(int n) = 0;
  // Called after the refund of tradable vehicle n was paid.
  virtual void ConfirmSell(int n) = 0;
};

class PaintShop : public engine::Behaviour {
 public:
  // Called after the price of choice p was charged: apply and store it on this shop's vehicle.
  virtual void ConfirmPaint(Paint p) = 0;
};

}  // namespace shop
