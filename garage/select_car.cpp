/*
 * Keeps a reference to the tagged carrier and writes the chosen number into its component, doing
 * nothing when either is absent.
 */
#include "garage/select_car.h"

#include "engine/core/engine.h"
#include "garage/select_car_final.h"

void SelectCar::on_frame() { SelectCarFinal = engine::find_with_tag("SelectCarFinal"); }

void SelectCar::SelectVehicle(int n) {
  if (!SelectCarFinal) SelectCarFinal = engine::find_with_tag("SelectCarFinal");
  engine::SceneObject* carrier = SelectCarFinal.get();
  if (!carrier) return;
  if (auto* c = carrier->get_component<::SelectCarFinal>()) c->SelectCarFinalInt = n;
}
