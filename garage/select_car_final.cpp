#include "garage/select_car_final.h"

#include "engine/core/engine.h"

void SelectCarFinal::on_create() {
  engine::keep_across_loads(object());
  // Inactive carriers count too: two carriers of which one is switched off are still two.
  if (engine::find_components<SelectCarFinal>(true).size() > 1) engine::destroy(object());
}
