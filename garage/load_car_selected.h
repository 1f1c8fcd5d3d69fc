#pragma once
// LoadCarSelected: spawns the chosen vehicle in the open world. At creation it finds the carrier
// tagged "SelectCarFinal", reads its number and spawns one copy of VehicleN at SpawnCar. No
// carrier, or a number outside 1..15: no car. The templates bring the car's controller enabled
// and the tag "Player"; the component keeps no reference to the car.

#include <array>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/template.h"
#include "garage/showroom_table.h"

class LoadCarSelected : public engine::Behaviour {
 public:
  int loadcarselected = 0;                             // the number read from the carrier
  engine::Ref<engine::SceneObject> SelectCarFinal;     // the carrier found at creation
  std::array<engine::Template, shop::kLastVehicle + 1> Vehicle;  // Vehicle1 .. Vehicle15
  engine::Ref<engine::SceneObject> SpawnCar;           // where the car is spawned

  void on_create() override;
};
