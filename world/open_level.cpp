/*
 * Looks up the car once at creation; both ways out end by loading a scene by index.
 */
#include "world/open_level.h"

#include "engine/core/engine.h"

void OpenLevel::on_create() { Car = engine::find_with_tag("Player"); }

engine::Routine OpenLevel::lvl() {
  co_await engine::wait_seconds(2.0);
  engine::load_scene(1);
}

void OpenLevel::BackMainMenu() {
  if (engine::SceneObject* car = Car.get()) engine::destroy(*car);
  engine::load_scene(0);
}
