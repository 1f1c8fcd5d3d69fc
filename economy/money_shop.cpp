// The wallet's shop: the showroom's purchases and sales and the paint shops' purchases. They
// spend and refund by the wallet's one rule (change Cash, write "Cash") and then call back the
// showroom or the paint shop, so that the cash is stored before the ownership or the colour.
#include <map>
#include <string>

#include "economy/money.h"
#include "economy/shop.h"

void Money::BuyVehicle(int n) {
  if (!shop::purchasable(n)) return;
  shop::Showroom* menu = carselmen.get();
  // Charging with nobody to record the car, or for a car already owned, would take the cash
  // for nothing.
  if (!menu || menu->Owned(n)) return;
  LoadOnce();
  const std::int32_t price = shop::kShowroom[n].price;
  if (Cash < price) return;  // equal to the price is enough; the cash never goes below 0 here
  Apply(-price);
  menu->ConfirmBuy(n);
}

void Money::SellVehicle(int n) {
  if (!shop::tradable(n)) return;
  shop::Showroom* menu = carselmen.get();
  // Only an owned car can be sold: a second press of a stale control must not pay twice.
  if (!menu || !menu->Owned(n)) return;
  Apply(shop::kShowroom[n].refund);
  menu->ConfirmSell(n);
}

void Money::BuyPaint(int n, shop::Paint p) {
  if (!shop::valid_vehicle(n)) return;
  shop::PaintShop* paint_shop = colorc[n].get();
  if (!paint_shop) return;
  LoadOnce();
  const shop::PaintPrice price = shop::paint_price(p);
  if (Cash < price.least_cash) return;
  Apply(-price.price);
  paint_shop->ConfirmPaint(p);
}

// The vehicle-2 unlock after a watched video: nothing is charged.
void Money::ConfirmVehicle2() {
  if (shop::Showroom* menu = carselmen.get()) menu->ConfirmBuy(2);
}

bool Money::ShopInvoke(std::string_view operation) {
  using Operation = void (Money::*)();
  static const std::map<std::string, Operation, std::less<>> table = [] {
    std::map<std::string, Operation, std::less<>> t;
    t.emplace("BuyVehicle2", &Money::BuyVehicle2);
#define MONEY_SHOP_NAME_BUY(n) t.emplace("BuyVehicle" #n, &Money::BuyVehicle##n);
    SHOP_PURCHASABLE(MONEY_SHOP_NAME_BUY)
#undef MONEY_SHOP_NAME_BUY
#define MONEY_SHOP_NAME_SELL(n) t.emplace("SellVehicle" #n, &Money::SellVehicle##n);
    SHOP_TRADABLE(MONEY_SHOP_NAME_SELL)
#undef MONEY_SHOP_NAME_SELL
#define MONEY_SHOP_NAME_COLOUR(n, name, field, code)                   \
  t.emplace("veh" #n #name, &Money::veh##n##name);                     \
  t.emplace("veh" #n #name "wheels", &Money::veh##n##name##wheels);
#define MONEY_SHOP_NAME_PAINT(n)                                       \
  SHOP_PAINT_COLOURS_FOR(MONEY_SHOP_NAME_COLOUR, n)                  \
  t.emplace("veh" #n "window50", &Money::veh##n##window50);            \
  t.emplace("veh" #n "window100", &Money::veh##n##window100);
    SHOP_VEHICLES(MONEY_SHOP_NAME_PAINT)
#undef MONEY_SHOP_NAME_PAINT
#undef MONEY_SHOP_NAME_COLOUR
    return t;
  }();
  const auto it = table.find(operation);
  if (it == table.end()) return false;
  (this->*(it->second))();
  return true;
}
