#pragma once
// The fifteen vehicles of the showroom: how each is owned, its price and its sale refund, in cash
// units. This one table drives the showroom's controls (garage/car_select_menu.h), the wallet's
// purchases and sales, and the prices shown on the buy and sell controls. It sits with the
// economy, below the garage, so that the wallet can price a car without knowing the showroom.
//
//   vehicle  owned by               price  refund  ownership key
//   1        always                 -      -       -
//   2        a watched video        -      2000    "locked2"
//   3        purchase               12000  5000    "locked3"
//   4        purchase               14000  6400    "locked4"
//   5        always                 -      -       -
//   6        purchase               17000  8200    "locked6"
//   7        purchase               22000  10000   "locked7"
//   8        purchase               30000  12500   "locked8"
//   9        always                 -      -       -
//   10..15   purchase               34000 35000 38000 42000 46000 49000
//                                          17000 17500 19000 20000 23000 24000

#include <array>
#include <cstdint>

namespace shop {

inline constexpr int kFirstVehicle = 1;
inline constexpr int kLastVehicle = 15;

enum class Ownership { Always, Video, Purchase };

struct ShowroomVehicle {
  Ownership owned_by;
  std::int32_t price;   // cash; 0 where there is no cash price (1, 2, 5, 9)
  std::int32_t refund;  // cash paid back on sale; 0 where the vehicle can't be sold
};

// Indexed by vehicle number; row 0 is unused.
inline constexpr std::array<ShowroomVehicle, kLastVehicle + 1> kShowroom = {{
    {Ownership::Always, 0, 0},          // (unused)
    {Ownership::Always, 0, 0},          // 1
    {Ownership::Video, 0, 2000},        // 2
    {Ownership::Purchase, 12000, 5000},   // 3
    {Ownership::Purchase, 14000, 6400},   // 4
    {Ownership::Always, 0, 0},          // 5
    {Ownership::Purchase, 17000, 8200},   // 6
    {Ownership::Purchase, 22000, 10000},  // 7
    {Ownership::Purchase, 30000, 12500},  // 8
    {Ownership::Always, 0, 0},          // 9
    {Ownership::Purchase, 34000, 17000},  // 10
    {Ownership::Purchase, 35000, 17500},  // 11
    {Ownership::Purchase, 38000, 19000},  // 12
    {Ownership::Purchase, 42000, 20000},  // 13
    {Ownership::Purchase, 46000, 23000},  // 14
    {Ownership::Purchase, 49000, 24000},  // 15
}};

constexpr bool valid_vehicle(int n) { return n >= kFirstVehicle && n <= kLastVehicle; }
// The twelve vehicles with an ownership key, a locked overlay and a sell control.
constexpr bool tradable(int n) { return valid_vehicle(n) && kShowroom[n].owned_by != Ownership::Always; }
constexpr bool purchasable(int n) { return valid_vehicle(n) && kShowroom[n].owned_by == Ownership::Purchase; }

}  // namespace shop

// The numbered families, for generating the operations that the scenes bind by name.
#define SHOP_VEHICLES(X) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
#define SHOP_TRADABLE(X) X(2) X(3) X(4) X(6) X(7) X(8) X(10) X(11) X(12) X(13) X(14) X(15)
#define SHOP_PURCHASABLE(X) X(3) X(4) X(6) X(7) X(8) X(10) X(11) X(12) X(13) X(14) X(15)
