#pragma once
// CarSelectMenu: the showroom of the main menu. It shows one of the fifteen vehicles at a time as
// a live car standing at `SpawnCar`, with the controls that belong to that vehicle, and steps
// through them in number order 1..15 with the next and previous buttons (no wrap-around).
//
// The showroom as a state machine over the shown vehicle v and the ownership flags:
//
//        Next(v+1)void            Next(v+2)void
//   [v] ───────────────▶ [v+1] ───────────────▶ ...     1 ≤ v ≤ 14
//   [v] ◀─────────────── [v+1]                          Back(v)void
//
//   within state v:  not owned ──(buy / watched video)──▶ owned ──(sale)──▶ not owned
//
// In state v exactly these of the showroom's objects are active (N = v unless stated):
//   SelectN, TuningButN   v is owned
//   SellN                 v is owned and tradable
//   LockedN               v is tradable and not owned
//   ColorChangerN, CarInfoN   always
//   TuningPanelN          opened by TuningButN and not closed since (starts closed)
//   BackN, N = v - 1      v ≥ 2
//   NextN, N = v + 1      v ≤ 14
// Everything numbered for another vehicle, and every other navigation button, is inactive.
// Exactly one showroom car exists, a copy of VehicleN, except during the frame of a move, at
// whose end the replaced copy is destroyed.
//
// The numbered fields are arrays indexed by vehicle number: `Next[7]` is the field Next7 (and
// the scene object "Next7"); slots that the table does not have (Next[1], Back[15], Locked[1],
// Sell[5], ...) stay empty. The numbered operations (Next2void .. Next15void, Back1void ..
// Back14void, confirmbuyvehicleN, confirmsellvehN) are generated from the tables of
// garage/showroom_table.h and economy/showroom_prices.h and are also reachable by name through
// Invoke(). The wallet calls Owned, ConfirmBuy and ConfirmSell through economy/shop.h.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/template.h"
#include "economy/shop.h"
#include "garage/showroom_table.h"

class CarSelectMenu : public shop::Showroom {
 public:
  template <class T> using PerVehicle = std::array<T, shop::kLastVehicle + 1>;
  using ObjectRef = engine::Ref<engine::SceneObject>;

  // --- scene fields ---
  ObjectRef SpawnCar;                 // where the shown car stands (position and rotation)
  PerVehicle<engine::Template> Vehicle;  // Vehicle1 .. Vehicle15: the car templates shown
  PerVehicle<ObjectRef> Next;         // Next2 .. Next15
  PerVehicle<ObjectRef> Back;         // Back1 .. Back14
  PerVehicle<ObjectRef> Select;       // Select1 .. Select15
  PerVehicle<ObjectRef> Locked;       // Locked2 .. Locked15, tradable vehicles only
  PerVehicle<ObjectRef> Sell;         // Sell2 .. Sell15, tradable vehicles only
  PerVehicle<ObjectRef> TuningBut;    // TuningBut1 .. TuningBut15
  PerVehicle<ObjectRef> TuningPanel;  // TuningPanel1 .. TuningPanel15
  PerVehicle<ObjectRef> ColorChanger; // ColorChanger1 .. ColorChanger15 (the paint-shop panels)
  PerVehicle<ObjectRef> CarInfo;      // CarInfo1 .. CarInfo15
  ObjectRef CameraVKT;                // carries the vehicle package's follow camera

  // In-memory copies of the ownership keys, locked2 .. locked15 (any value but 0: owned).
  PerVehicle<std::int32_t> locked{};

  // Runs on every showroom car right after it is spawned (the scene makes it stand still and
  // turn on its stand). Not part of the showroom's state.
  std::function<void(engine::SceneObject&)> prepare_shown_car;

  // --- navigation ---
#define CARSEL_NEXT_MEMBER(n) \
  void Next##n##void() { MoveTo(n); }
  GARAGE_NEXT(CARSEL_NEXT_MEMBER)
#undef CARSEL_NEXT_MEMBER
#define CARSEL_BACK_MEMBER(n) \
  void Back##n##void() { MoveTo(n); }
  GARAGE_BACK(CARSEL_BACK_MEMBER)
#undef CARSEL_BACK_MEMBER

  // --- ownership, called back by the wallet ---
#define CARSEL_OWNERSHIP_MEMBERS(n)                    \
  void confirmbuyvehicle##n() { ConfirmBuy(n); }      \
  void confirmsellveh##n() { ConfirmSell(n); }
  SHOP_TRADABLE(CARSEL_OWNERSHIP_MEMBERS)
#undef CARSEL_OWNERSHIP_MEMBERS

  // Moves the showroom to vehicle v (1..15) from whichever vehicle is shown, in one call: the
  // controls of v on, every other vehicle's off, the shown car replaced. A number outside 1..15
  // does nothing.
  void MoveTo(int v);
  // Records that tradable vehicle n is owned / no longer owned: the field, the key ("lockedN",
  // 1 or 0) and, when n is shown, its controls. Other numbers do nothing.
  void ConfirmBuy(int n) override;
  void ConfirmSell(int n) override;

  // Sets the active flags of every control to those of state v (the scene builder uses it to
  // lay out state 1; moves use it too). Does not touch the tuning panel of v.
  void ShowControls(int v);
  void ShowDeal(int n);

  bool Owned(int n) const override;
  int shown() const { return shown_; }
  engine::SceneObject* instantiatedobj() const { return instantiatedobj_.get(); }

  // Runs a named operation ("Next7void", "confirmsellveh3", ...). False for an unknown name.
  bool Invoke(std::string_view operation);

  void on_create() override;

 private:
  void SpawnShown(int v);
  static void SetActive(const ObjectRef& o, bool active);

  ObjectRef instantiatedobj_;  // the showroom car currently shown
  float time = 0.0f;           // delay before a replaced car is destroyed; nothing sets it
  int shown_ = shop::kFirstVehicle;
};
