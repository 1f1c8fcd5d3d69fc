#include "garage/car_select_menu.h"

#include <map>

#include "economy/save_keys.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "garage/load_stats.h"
#include "garage/vehicle_controller_link.h"
#include "vehicle/car_controller.h"

using shop::kFirstVehicle;
using shop::kLastVehicle;

void CarSelectMenu::SetActive(const ObjectRef& o, bool active) {
  if (engine::SceneObject* obj = o.get()) obj->set_active(active);
}

bool CarSelectMenu::Owned(int n) const {
  if (!shop::valid_vehicle(n)) return false;
  if (!shop::tradable(n)) return true;  // 1, 5 and 9
  return locked[n] != 0;
}

void CarSelectMenu::on_create() {
  for (int n = kFirstVehicle; n <= kLastVehicle; ++n)
    if (const char* key = save_keys::kLocked[n]) locked[n] = engine::prefs().get_int(key);
  shown_ = kFirstVehicle;
  SpawnShown(kFirstVehicle);
  // The controls are left as the scene laid them out: those of state 1.
}

void CarSelectMenu::SpawnShown(int v) {
  const engine::Template& t = Vehicle[v];
  engine::SceneObject* at = SpawnCar.get();
  if (!t || !at) {
    instantiatedobj_.reset();
    return;
  }
  engine::SceneObject& car = engine::spawn(t, at->node().position(), at->node().rotation());
  instantiatedobj_ = &car;
  garage::enable_vehicle_controller(car);
  // The car shows its saved tuning, so the sliders (and a SAVE that moves none of them) keep it.
  if (auto* c = car.get_component<VKT_CarControllerV3>()) LoadStats::LoadStatsTuning(c);
  if (prepare_shown_car) prepare_shown_car(car);
}

// The information panel of a tradable car says its price while it is for sale and "In your
// garage" once it is owned (its labels "CarDeal" and "CarOwned", where the scene has them).
void CarSelectMenu::ShowDeal(int n) {
  engine::SceneObject* info = CarInfo[n].get();
  if (!info || !shop::tradable(n)) return;
  const bool owned = Owned(n);
  for (engine::Node* c : info->node().children()) {
    if (c->object().name() == "CarDeal") c->object().set_active(!owned);
    if (c->object().name() == "CarOwned") c->object().set_active(owned);
  }
}

void CarSelectMenu::ShowControls(int v) {
  for (int n = kFirstVehicle; n <= kLastVehicle; ++n) {
    const bool here = n == v;
    const bool owned = Owned(n);
    SetActive(Select[n], here && owned);
    SetActive(TuningBut[n], here && owned);
    SetActive(Sell[n], here && owned && shop::tradable(n));
    SetActive(Locked[n], here && !owned && shop::tradable(n));
    SetActive(ColorChanger[n], here);
    SetActive(CarInfo[n], here);
    if (here) ShowDeal(n);
    if (!here) SetActive(TuningPanel[n], false);
    SetActive(Back[n], n == v - 1);
    SetActive(Next[n], n == v + 1);
  }
}

void CarSelectMenu::MoveTo(int v) {
  if (!shop::valid_vehicle(v)) return;
  // Every control of every other vehicle goes off, not only those of the vehicle left: a control
  // bound to the wrong move can never leave two vehicles' panels on screen.
  ShowControls(v);
  if (engine::SceneObject* old = instantiatedobj_.get()) engine::destroy(*old, time);
  shown_ = v;
  SpawnShown(v);
  // The camera follows the new car on every move: its old target is gone at the end of the frame.
  garage::point_follow_camera(CameraVKT.get(), instantiatedobj_.get());
}

void CarSelectMenu::ConfirmBuy(int n) {
  if (!shop::tradable(n)) return;
  locked[n] = 1;
  engine::prefs().set_int(save_keys::kLocked[n], 1);
  if (n != shown_) return;
  SetActive(Locked[n], false);
  SetActive(Select[n], true);
  SetActive(TuningBut[n], true);
  SetActive(Sell[n], true);
  ShowDeal(n);
}

void CarSelectMenu::ConfirmSell(int n) {
  if (!shop::tradable(n)) return;
  locked[n] = 0;
  engine::prefs().set_int(save_keys::kLocked[n], 0);
  if (n != shown_) return;
  SetActive(Locked[n], true);
  SetActive(Select[n], false);
  SetActive(TuningBut[n], false);
  SetActive(Sell[n], false);
  ShowDeal(n);
}

bool CarSelectMenu::Invoke(std::string_view operation) {
  using Op = void (CarSelectMenu::*)();
  static const std::map<std::string, Op, std::less<>> ops = [] {
    std::map<std::string, Op, std::less<>> m;
#define CARSEL_NAME_NEXT(n) m.emplace("Next" #n "void", &CarSelectMenu::Next##n##void);
    GARAGE_NEXT(CARSEL_NAME_NEXT)
#undef CARSEL_NAME_NEXT
#define CARSEL_NAME_BACK(n) m.emplace("Back" #n "void", &CarSelectMenu::Back##n##void);
    GARAGE_BACK(CARSEL_NAME_BACK)
#undef CARSEL_NAME_BACK
#define CARSEL_NAME_OWN(n)                                              \
  m.emplace("confirmbuyvehicle" #n, &CarSelectMenu::confirmbuyvehicle##n); \
  m.emplace("confirmsellveh" #n, &CarSelectMenu::confirmsellveh##n);
    SHOP_TRADABLE(CARSEL_NAME_OWN)
#undef CARSEL_NAME_OWN
    return m;
  }();
  auto it = ops.find(operation);
  if (it == ops.end()) return false;
  (this->*(it->second))();
  return true;
}
