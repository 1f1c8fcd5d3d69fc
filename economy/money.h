#pragma once
// Money: the wallet. It holds the player's cash, loads it from "Cash" when it starts, shows it in
// `Cashtext` every frame ("1,234,567 $", "-200 $"), and offers one operation per fixed amount.
// Every operation adds its change to `Cash` and writes the new balance under "Cash" in the same
// step, so a payout survives a scene change. None of them checks, clamps (beyond the 32-bit range)
// or reports; charges may take the balance below zero.
//
// Each scene that shows cash has its own wallet: the main menu (which also carries the showroom's
// and the paint shops' purchases) and the open world's HUD canvas, tagged "CanvasVKT". The balance
// crosses scenes only through the "Cash" entry.
//
// The operations are generated from the tables below, so each exists as a member for code
// (`money.Race1Cash()`) and by name for the scenes' controls (`money.Invoke("Race1Cash")`).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"
#include "economy/paint_prices.h"
#include "economy/shop.h"
#include "economy/showroom_prices.h"
#include "services/ads/rewarded_videos.h"
#include "vehicle/car_wallet.h"

// The fixed-amount cash operations: name, change in cash units. Who calls them:
//   Add0 .. Add180, Add30cash, minus200   nothing in the code; bound by scenes and animations
//   Add100Cash                            jumps
//   Add250Cash .. Add4500Cash             speed cameras and speed triggers; Add1000Cash also the
//                                         first fly-by of a scenery spot
//   Add300                                coins
//   DriftCash                             the car's drift detection, every physics step it drifts
//   FreeCash                              the one-time gift after a watched video
//   Race1Cash .. Race5Cash                race finishes (and, doubled, the race videos)
//   RefillCash                            the paid fuel refill
#define MONEY_CASH_OPERATIONS(X)                                                              \
  X(Add0, 0) X(Add10, 10) X(Add20, 20) X(Add30, 30) X(Add30cash, 30) X(Add40, 40)             \
  X(Add50, 50) X(Add60, 60) X(Add70, 70) X(Add80, 80) X(Add90, 90) X(Add100, 100)             \
  X(Add110, 110) X(Add120, 120) X(Add130, 130) X(Add140, 140) X(Add150, 150)                  \
  X(Add160, 160) X(Add170, 170) X(Add180, 180)                                                \
  X(Add100Cash, 100) X(Add250Cash, 250) X(Add300, 300) X(Add500Cash, 500)                     \
  X(Add1000Cash, 1000) X(Add1200Cash, 1200) X(Add1500Cash, 1500) X(Add2000Cash, 2000)         \
  X(Add3000Cash, 3000) X(Add4500Cash, 4500)                                                   \
  X(DriftCash, 1) X(FreeCash, 3000)                                                           \
  X(Race1Cash, 2000) X(Race2Cash, 2200) X(Race3Cash, 3000) X(Race4Cash, 7000)                 \
  X(Race5Cash, 2200)                                                                          \
  X(RefillCash, -1000) X(minus200, -200)

// The showroom's purchases and sales (BuyVehicle2 .. BuyVehicle15, SellVehicle2 .. SellVehicle15,
// without 5 and 9) and the paint shops' purchases (veh1black .. veh15window100) are generated from
// the price tables (economy/showroom_prices.h, economy/paint_prices.h). They spend and refund by
// the same rule (change Cash, then write "Cash"), through Money::Apply, after checking the
// balance, and call back `carselmen` / `colorcN` through economy/shop.h.

// The races whose reward a video can double: race number. The amount is that race's RaceNCash.
#define MONEY_RACES(X) X(1) X(2) X(3) X(4) X(5)
// The finished panels' "double it" controls call RaceNMission; race 4 has none (its panel calls
// RewardRace4 directly).
#define MONEY_RACE_MISSIONS(X) X(1) X(2) X(3) X(5)

struct CashOperation {
  std::string_view name;
  std::int32_t change;
};

inline constexpr CashOperation kCashOperations[] = {
#define MONEY_ROW(name, change) CashOperation{#name, change},
    MONEY_CASH_OPERATIONS(MONEY_ROW)
#undef MONEY_ROW
};

// The change of a named operation; 0 for an unknown name.
constexpr std::int32_t CashChange(std::string_view name) {
  for (const auto& op : kCashOperations)
    if (op.name == name) return op.change;
  return 0;
}

class Money : public CarWallet {
 public:
  // --- scene fields ---
  std::int32_t Cash = 0;                  // the balance; the scene's value is the starting cash
  engine::Ref<engine::TextLabel> Cashtext;  // where the balance is shown
  engine::Ref<shop::Showroom> carselmen;  // main menu only: the showroom (vehicle-2 unlock, purchases)

  // --- the cash operations, one member each (see MONEY_CASH_OPERATIONS) ---
#define MONEY_MEMBER(name, change) \
  void name() { Apply(change); }
  MONEY_CASH_OPERATIONS(MONEY_MEMBER)
#undef MONEY_MEMBER

  // --- rewarded videos ---
  // RewardRaceN(): offer a video that pays race N's reward a second time.
  // RewardRaceN(result): its result handler; on Finished pays the reward, writes "Cash" and
  // hides the active object tagged "RaceNDouble" (if there is one: the reward is paid anyway).
#define MONEY_RACE_MEMBERS(n)                                              \
  void RewardRace##n() { RewardRace(n); }                                  \
  void RewardRace##n(ads::ShowResult result) { RewardRaceResult(n, result); }
  MONEY_RACES(MONEY_RACE_MEMBERS)
#undef MONEY_RACE_MEMBERS
#define MONEY_MISSION_MEMBER(n) \
  void Race##n##Mission() { RewardRace##n(); }
  MONEY_RACE_MISSIONS(MONEY_MISSION_MEMBER)
#undef MONEY_MISSION_MEMBER

  // Offers a video that unlocks vehicle 2 (called by the showroom's BuyVehicle2).
  void ShowRewardedAd();
  // On Finished: the showroom's confirmbuyvehicle2 ("locked2" = 1). Nothing is charged.
  void HandleShowResult(ads::ShowResult result);

  // --- the shop: the showroom's purchases and sales and the paint shops' purchases,
  // economy/money_shop.cpp. Prices and least cash: economy/showroom_prices.h, paint_prices.h.
  // A purchase with too little cash does nothing; otherwise it charges through Apply and calls
  // back the showroom (`carselmen`) or the vehicle's paint shop (`colorc[N]`). Without the
  // showroom or paint shop to call back, or for a vehicle already owned (bought) or not owned
  // (sold), nothing is charged or paid.
  std::array<engine::Ref<shop::PaintShop>, shop::kLastVehicle + 1> colorc;  // colorc1 .. colorc15

  void BuyVehicle2() { ShowRewardedAd(); }
#define MONEY_SHOP_BUY(n) \
  void BuyVehicle##n() { BuyVehicle(n); }
  SHOP_PURCHASABLE(MONEY_SHOP_BUY)
#undef MONEY_SHOP_BUY
#define MONEY_SHOP_SELL(n) \
  void SellVehicle##n() { SellVehicle(n); }
  SHOP_TRADABLE(MONEY_SHOP_SELL)
#undef MONEY_SHOP_SELL
  // vehNblack .. vehNorange, vehNblackwheels .. vehNorangewheels, vehNwindow50, vehNwindow100.
#define MONEY_SHOP_COLOUR(n, name, field, code)                                \
  void veh##n##name() { BuyPaint(n, shop::Paint::name##Body); }              \
  void veh##n##name##wheels() { BuyPaint(n, shop::Paint::name##Wheels); }
#define MONEY_SHOP_PAINT(n)                                                    \
  SHOP_PAINT_COLOURS_FOR(MONEY_SHOP_COLOUR, n)                               \
  void veh##n##window50() { BuyPaint(n, shop::Paint::Window50); }            \
  void veh##n##window100() { BuyPaint(n, shop::Paint::Window100); }
  SHOP_VEHICLES(MONEY_SHOP_PAINT)
#undef MONEY_SHOP_PAINT
#undef MONEY_SHOP_COLOUR

  // Pays the price of purchasable vehicle n when the cash allows, then confirmbuyvehicleN.
  void BuyVehicle(int n);
  // Pays the refund of tradable vehicle n, then confirmsellvehN.
  void SellVehicle(int n);
  // Pays a paint choice for vehicle n when the cash reaches its least cash, then the confirm
  // operation of that vehicle's paint shop.
  void BuyPaint(int n, shop::Paint p);
  // The shop operations by name ("BuyVehicle7", "SellVehicle2", "veh13window50", ...).
  bool ShopInvoke(std::string_view operation);

  // --- by name, for the scenes' controls ---
  // Runs the named operation without arguments (a cash operation, RewardRaceN, RaceNMission,
  // ShowRewardedAd). False, and nothing happens, for a name the wallet does not have.
  bool Invoke(std::string_view operation);
  static bool HasOperation(std::string_view operation);

  // --- the car's payments (CarWallet) ---
  void pay_drift() override { DriftCash(); }
  void charge_refill() override { RefillCash(); }

  // Adds `change` to Cash, saturating at the 32-bit limits, and writes "Cash". Every operation
  // above, and the garage's purchases, come through here.
  void Apply(std::int32_t change);

  // The balance as shown: digits grouped in threes with commas, then " $" ("-1,500 $").
  static std::string FormatCash(std::int32_t cash);

  // The doubling control of race N (1..5) found by the last doubled reward, or empty.
  engine::Ref<engine::SceneObject> RaceDouble(int race) const;

  void on_start() override;
  void on_frame() override;

 private:
  void LoadOnce();
  void RewardRace(int race);
  void RewardRaceResult(int race, ads::ShowResult result);
  void ConfirmVehicle2();

  bool loaded_ = false;
  // The balance on_frame last showed and the text it wrote for it ("" before the first frame).
  std::int32_t shown_cash_ = 0;
  std::string shown_text_;
  // Race1Double .. Race5Double, by race number (index 0 unused).
  std::array<engine::Ref<engine::SceneObject>, 6> raceDouble_;
};
