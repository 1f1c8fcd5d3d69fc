#pragma once
// The paint shops ColorChanger1 .. ColorChanger15: one implementation, parameterised by the
// vehicle number. Each works on its own vehicle's three shared materials and its own three keys.
//
//   creation        read "vehicleNcolor", "vehicleNwheels", "vehicleNwindow" and apply each code
//                   that is in range to its material
//   buy op          (blackcolor, redcolorwheels, window50mat, ...) asks the wallet `moneyclass`,
//                   which checks the least cash, charges and calls back the confirm op
//   confirm op      (confirmblack, confirmredwheels, confirmvehKwindow50, ...) colours the
//                   material, sets the code and stores it at once
//   window0mat      clear glass: colours the glass, sets the code to 1, stores nothing, charges
//                   nothing; the stored tint comes back at the next creation of the paint shop
//
// A panel that starts inactive creates its paint shop the first time it is shown. The materials
// are assets shared with the vehicle's templates, so a choice shows on the showroom car at once
// and on the world's car after the next load.

#include <memory>
#include <string_view>

#include "economy/shop.h"
#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/render/material.h"
#include "garage/paint_table.h"
#include "garage/showroom_table.h"

class Money;

class ColorChanger : public shop::PaintShop {
 public:
  explicit ColorChanger(int vehicle_number) : vehicle_(vehicle_number) {}

  // --- scene fields (vehNmat, vehNwheels, vehNwindow of vehicle N) ---
  std::shared_ptr<engine::Material> vehmat;     // body
  std::shared_ptr<engine::Material> vehwheels;  // wheels
  std::shared_ptr<engine::Material> vehwindow;  // glass
  // The palette, codes 1..8 for body and wheels, 1..3 for glass.
  engine::Vec4 Black{0.03f, 0.03f, 0.035f, 1}, white{0.92f, 0.92f, 0.9f, 1}, blue{0.1f, 0.25f, 0.75f, 1},
      green{0.12f, 0.55f, 0.2f, 1}, yellow{0.95f, 0.78f, 0.1f, 1}, red{0.8f, 0.08f, 0.07f, 1},
      pink{0.95f, 0.45f, 0.7f, 1}, orange{0.95f, 0.45f, 0.08f, 1};
  engine::Vec4 window0{0.75f, 0.85f, 0.9f, 0.25f}, window50{0.2f, 0.22f, 0.25f, 0.6f},
      window100{0.02f, 0.02f, 0.03f, 0.95f};
  engine::Ref<Money> moneyclass;  // the wallet that sells the choices

  // --- buy and confirm operations, one pair per choice ---
#define COLOR_CHANGER_COLOUR_OPS(name, field, code)                                        \
  void name##color() { Buy(shop::Paint::name##Body); }                                   \
  void name##colorwheels() { Buy(shop::Paint::name##Wheels); }                           \
  void confirm##name() { ConfirmPaint(shop::Paint::name##Body); }                        \
  void confirm##name##wheels() { ConfirmPaint(shop::Paint::name##Wheels); }
  SHOP_PAINT_COLOURS(COLOR_CHANGER_COLOUR_OPS)
#undef COLOR_CHANGER_COLOUR_OPS
  void window50mat() { Buy(shop::Paint::Window50); }
  void window100mat() { Buy(shop::Paint::Window100); }
  void window0mat();

  // Applies a paid choice: material colour, code, key. Called back by the wallet.
  void ConfirmPaint(shop::Paint p) override;
  // Asks the wallet for a paid choice (nothing without a wallet).
  void Buy(shop::Paint p);
  // Runs a named buy, confirm or clear-glass operation of this paint shop, the differently named
  // tint confirms included ("confirmveh6window50" on ColorChanger7). False for a name it lacks.
  bool Invoke(std::string_view operation);

  int vehicle() const { return vehicle_; }
  // The codes last read or applied (vehicleNcolor, vehicleNwheels, vehicleNwindow).
  int vehiclecolor() const { return color_; }
  int vehiclewheels() const { return wheels_; }
  int vehiclewindow() const { return window_; }
  // The palette colour of a body or wheel code 1..8 / a glass code 1..3; nullptr out of range.
  const engine::Vec4* colour_of(int code) const;
  const engine::Vec4* glass_of(int code) const;

  void on_create() override;

 private:
  int vehicle_;
  int color_ = 0, wheels_ = 0, window_ = 0;
};

// ColorChangerN: the paint shop of vehicle N, with its tint confirms under the names the scenes
// bind (see garage::kTintConfirmNames).
template <int N>
class ColorChangerOf : public ColorChanger {
  static_assert(N >= 1 && N <= 15, "vehicles are numbered 1 to 15");

 public:
  ColorChangerOf() : ColorChanger(N) {}
#define COLOR_CHANGER_TINT_CONFIRMS(k)                                                           \
  void confirmveh##k##window50() requires(garage::has_tint_confirm(N, k)) {                      \
    ConfirmPaint(shop::Paint::Window50);                                                       \
  }                                                                                              \
  void confirmveh##k##window100() requires(garage::has_tint_confirm(N, k)) {                     \
    ConfirmPaint(shop::Paint::Window100);                                                      \
  }
  GARAGE_TINT_CONFIRM_NUMBERS(COLOR_CHANGER_TINT_CONFIRMS)
#undef COLOR_CHANGER_TINT_CONFIRMS
};

#define COLOR_CHANGER_ALIAS(n) using ColorChanger##n = ColorChangerOf<n>;
SHOP_VEHICLES(COLOR_CHANGER_ALIAS)
#undef COLOR_CHANGER_ALIAS

// Adds the paint shop of vehicle n (1..15) to an object; nullptr for another number.
ColorChanger* add_color_changer(engine::SceneObject& panel, int n);
