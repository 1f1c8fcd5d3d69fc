/*
 * Turns paint and tint choices into material colours and stored codes for one vehicle. A purchase
 * takes two steps: Buy only forwards the choice to the wallet, and ConfirmPaint later changes the
 * material, the code held in memory and the stored key together. Creation replays the stored codes
 * through the same code-to-colour lookups, so a code means the same colour when bought and when
 * loaded. Invoke reaches these operations by text name.
 */
#include "garage/color_changer.h"

#include <map>
#include <string>

#include "economy/money.h"
#include "economy/save_keys.h"
#include "economy/stored_values.h"
#include "engine/core/engine.h"
#include "engine/core/scene_object.h"

using shop::Paint;
using shop::PaintPart;

// Returns a pointer into this object's own palette fields, so it must not outlive the paint shop.
// Code 0, no choice made, falls to the default and gives nullptr. The codes are what the keys
// store, so renumbering a case would recolour existing saves.
const engine::Vec4* ColorChanger::colour_of(int code) const {
  switch (code) {
    case 1: return &Black;
    case 2: return &white;
    case 3: return &blue;
    case 4: return &green;
    case 5: return &yellow;
    case 6: return &red;
    case 7: return &pink;
    case 8: return &orange;
    default: return nullptr;
  }
}

// Code 1 is a real choice, clear glass, unlike 0, which gives nullptr and leaves the glass alone.
const engine::Vec4* ColorChanger::glass_of(int code) const {
  switch (code) {
    case 1: return &window0;
    case 2: return &window50;
    case 3: return &window100;
    default: return nullptr;
  }
}

namespace {
// A null material or colour makes this a no-op, so callers can pass a lookup result straight in;
// stored code 0 then keeps whatever colour the material has.
void set_colour(const std::shared_ptr<engine::Material>& m, const engine::Vec4* c) {
  if (m && c) m->color = *c;
}
}  // namespace

void ColorChanger::on_create() {
  // The number indexes the key tables below, so an invalid one has to stop here.
  if (!shop::valid_vehicle(vehicle_)) return;
  // A code no paint control writes reads as 0 (the car's own paint or glass).
  color_ = stored::code(save_keys::kVehicleColor[vehicle_], 0, stored::kLastColourCode);
  wheels_ = stored::code(save_keys::kVehicleWheels[vehicle_], 0, stored::kLastColourCode);
  window_ = stored::code(save_keys::kVehicleWindow[vehicle_], 0, stored::kLastGlassCode);
  set_colour(vehmat, colour_of(color_));
  set_colour(vehwheels, colour_of(wheels_));
  set_colour(vehwindow, glass_of(window_));
}

void ColorChanger::Buy(Paint p) {
  if (Money* m = moneyclass.get()) m->BuyPaint(vehicle_, p);
}

void ColorChanger::ConfirmPaint(Paint p) {
  if (!shop::valid_vehicle(vehicle_)) return;
  // The price entry also says which part is painted and with which code. A Body entry with code 3,
  // for example, turns vehmat blue and stores 3 under this vehicle's colour key.
  const shop::PaintPrice price = shop::paint_price(p);
  auto& prefs = engine::prefs();
  switch (price.part) {
    case PaintPart::Body:
      set_colour(vehmat, colour_of(price.code));
      color_ = price.code;
      prefs.set_int(save_keys::kVehicleColor[vehicle_], color_);
      break;
    case PaintPart::Wheels:
      set_colour(vehwheels, colour_of(price.code));
      wheels_ = price.code;
      prefs.set_int(save_keys::kVehicleWheels[vehicle_], wheels_);
      break;
    case PaintPart::Window:
      set_colour(vehwindow, glass_of(price.code));
      window_ = price.code;
      prefs.set_int(save_keys::kVehicleWindow[vehicle_], window_);
      break;
  }
}

void ColorChanger::window0mat() {
  set_colour(vehwindow, &window0);
  window_ = 1;  // not stored: the stored tint returns with the next creation
}

bool ColorChanger::Invoke(std::string_view operation) {
  struct Op {
    enum Kind { BuyOp, ConfirmOp, Clear } kind;
    Paint paint;
  };
  // Built on the first call and shared by all paint shops, so an entry holds only an operation and
  // a paint; `run` supplies the object. std::less<> lets find() take the string_view without
  // building a string.
  static const std::map<std::string, Op, std::less<>> common = [] {
    std::map<std::string, Op, std::less<>> m;
#define COLOR_CHANGER_NAMES(name, field, code)                                     \
  m.emplace(#name "color", Op{Op::BuyOp, Paint::name##Body});                      \
  m.emplace(#name "colorwheels", Op{Op::BuyOp, Paint::name##Wheels});              \
  m.emplace("confirm" #name, Op{Op::ConfirmOp, Paint::name##Body});                \
  m.emplace("confirm" #name "wheels", Op{Op::ConfirmOp, Paint::name##Wheels});
    SHOP_PAINT_COLOURS(COLOR_CHANGER_NAMES)
#undef COLOR_CHANGER_NAMES
    m.emplace("window50mat", Op{Op::BuyOp, Paint::Window50});
    m.emplace("window100mat", Op{Op::BuyOp, Paint::Window100});
    // The paint here is only a filler, since the Clear branch calls window0mat() without reading
    // it.
    m.emplace("window0mat", Op{Op::Clear, Paint::Window50});
    return m;
  }();
  auto run = [this](const Op& op) {
    if (op.kind == Op::BuyOp) Buy(op.paint);
    else if (op.kind == Op::ConfirmOp) ConfirmPaint(op.paint);
    else window0mat();
  };
  if (auto it = common.find(operation); it != common.end()) {
    run(it->second);
    return true;
  }
  // These names depend on the vehicle, so they cannot sit in the shared map and are built per call
  // from the matching rows.
  for (const auto& r : garage::kTintConfirmNames) {
    if (r.vehicle != vehicle_) continue;
    const std::string stem = "confirmveh" + std::to_string(r.named);
    // `run` returns nothing; the comma operator makes the result true.
    if (operation == stem + "window50") return run(Op{Op::ConfirmOp, Paint::Window50}), true;
    if (operation == stem + "window100") return run(Op{Op::ConfirmOp, Paint::Window100}), true;
  }
  return false;
}

// The number is a template argument of the component type, so a switch has to map the run-time
// value to a type.
ColorChanger* add_color_changer(engine::SceneObject& panel, int n) {
  switch (n) {
#define COLOR_CHANGER_ADD(k) \
  case k: return &panel.add_component<ColorChanger##k>();
    SHOP_VEHICLES(COLOR_CHANGER_ADD)
#undef COLOR_CHANGER_ADD
    default: return nullptr;
  }
}
