#pragma once
// SelectCar: the menu's writer into the carrier. Every frame it finds the object tagged
// "SelectCarFinal"; SelectVehicleN sets that carrier's number to N (nothing when there is none).

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "garage/showroom_table.h"

class SelectCar : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> SelectCarFinal;  // the carrier found in the latest frame

#define SELECT_CAR_MEMBER(n) \
  void SelectVehicle##n() { SelectVehicle(n); }
  SHOP_VEHICLES(SELECT_CAR_MEMBER)
#undef SELECT_CAR_MEMBER

  // Writes n into the carrier. A control used before the first frame's look-up still reaches the
  // carrier: an empty field is looked up again here.
  void SelectVehicle(int n);

  void on_frame() override;
};
