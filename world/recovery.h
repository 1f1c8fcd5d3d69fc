#pragma once
// Car recovery.
//
//   ResetCarController   on the car: in scene 1 only, its controller is off for the first second
//                        of game time after the car starts, then on again (which announces the
//                        car as spawned again and puts the gearbox in first gear)
//   RepairCar            RepairTheCar asks the vehicle package's scene manager for the active
//                        player vehicle and sets its repairNow (the damage model undoes the dents
//                        over the next frames; an undamaged car drops the request); without one it
//                        logs the error "Vehicle is missing!" and does nothing else

#include "engine/core/behaviour.h"

class ResetCarController : public engine::Behaviour {
 public:
  void on_start() override;

 private:
  engine::Routine ResetCar();
};

class RepairCar : public engine::Behaviour {
 public:
  void RepairTheCar();
};
