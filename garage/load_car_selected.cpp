/*
 * Takes the vehicle number from the tagged carrier once, at creation, and spawns the matching
 * template, stopping without a message at the first missing piece.
 */
#include "garage/load_car_selected.h"

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "garage/select_car_final.h"

void LoadCarSelected::on_create() {
  SelectCarFinal = engine::find_with_tag("SelectCarFinal");
  engine::SceneObject* carrier = SelectCarFinal.get();
  if (!carrier) return;
  auto* c = carrier->get_component<::SelectCarFinal>();
  if (!c) return;
  loadcarselected = c->SelectCarFinalInt;
  // Must come before the number indexes Vehicle; a rejected number still stays readable in
  // loadcarselected.
  if (!shop::valid_vehicle(loadcarselected)) return;
  const engine::Template& t = Vehicle[loadcarselected];
  engine::SceneObject* at = SpawnCar.get();
  if (!t || !at) return;
  engine::spawn(t, at->node().position(), at->node().rotation());
}
