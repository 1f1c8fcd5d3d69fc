#pragma once
// The paint shop's choices: eight body colours, the same eight for the wheels, and three glasses.
// A paid choice is applied to one of the vehicle's three shared materials and stored under its
// key ("vehicleNcolor", "vehicleNwheels", "vehicleNwindow") as its code.
//
//   choice        code  buy op (paint shop)  wallet op (Money)  price  least cash  confirm op
//   black body    1     blackcolor           vehNblack          100    100         confirmblack
//   ...           ...   <colour>color        vehN<colour>       100    100         confirm<colour>
//   black wheels  1     blackcolorwheels     vehNblackwheels    100    100         confirmblackwheels
//   ...           ...   <colour>colorwheels  vehN<colour>wheels 100    100         confirm<colour>wheels
//   50 % tint     2     window50mat          vehNwindow50       100    251         confirmvehKwindow50
//   100 % tint    3     window100mat         vehNwindow100      250    251         confirmvehKwindow100
//   clear glass   1     window0mat           -                  free   -           -
// Both tints need more than 250 cash, also the 50 % tint that costs 100. K is the vehicle's own
// number except where the paint shops' kTintConfirmNames (garage/paint_table.h) say otherwise.
//
// Body and wheel colour codes: 1 black, 2 white, 3 blue, 4 green, 5 yellow, 6 red, 7 pink,
// 8 orange; glass codes: 1 clear, 2 50 %, 3 100 %. 0, and any code outside these, applies nothing.

#include <cstdint>

namespace shop {

enum class PaintPart { Body, Wheels, Window };

// colour name in the operation names, palette field, code
#define SHOP_PAINT_COLOURS(X) \
  X(black, Black, 1) X(white, white, 2) X(blue, blue, 3) X(green, green, 4) X(yellow, yellow, 5) \
  X(red, red, 6) X(pink, pink, 7) X(orange, orange, 8)

enum class Paint {
#define SHOP_PAINT_ENUM(name, field, code) name##Body, name##Wheels,
  SHOP_PAINT_COLOURS(SHOP_PAINT_ENUM)
#undef SHOP_PAINT_ENUM
  Window50,
  Window100,
};

struct PaintPrice {
  PaintPart part;
  int code;
  std::int32_t price;
  std::int32_t least_cash;  // the smallest balance with which the purchase goes through
};

constexpr PaintPrice paint_price(Paint p) {
  switch (p) {
    case Paint::Window50: return {PaintPart::Window, 2, 100, 251};
    case Paint::Window100: return {PaintPart::Window, 3, 250, 251};
    default: break;
  }
  const int i = static_cast<int>(p);
  return {i % 2 == 0 ? PaintPart::Body : PaintPart::Wheels, i / 2 + 1, 100, 100};
}

}  // namespace shop

// The same colours with a vehicle number carried along, for the wallet's vehN<colour> operations.
#define SHOP_PAINT_COLOURS_FOR(X, n) \
  X(n, black, Black, 1) X(n, white, white, 2) X(n, blue, blue, 3) X(n, green, green, 4) \
  X(n, yellow, yellow, 5) X(n, red, red, 6) X(n, pink, pink, 7) X(n, orange, orange, 8)
