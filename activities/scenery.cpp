/*
 * Runs the scenery visits, jump rewards and info panels from trigger callbacks and a button.
 * Show() does the immediate work of moving the car, paying and storing the count, while FlyBy()
 * plays the camera sequence over time. Counts and choices that must survive a restart go through
 * the engine's prefs.
 */
#include "activities/scenery.h"

#include "activities/popups.h"
#include "economy/money.h"
#include "engine/core/engine.h"

using activities::set_active;

void SceneryShow::on_start() {
  views = engine::Engine::current().prefs().get_int(key_, 0);
  set_active(RewardText, views == 0);
}

void SceneryShow::Show() {
  theCar = engine::find_with_tag("Player");
  // A missing car or viewpoint skips only the move; the fly-by, the reward and the count go ahead.
  if (engine::SceneObject* car = theCar.get())
    if (engine::SceneObject* to = Viewpoint.get()) activities::place_at(*car, *to, object());
  activities::hide_hud();
  set_active(FlashScreen, true);
  start_routine(FlyBy());
  set_active(Panel, false);
  // Tested before the count goes up: at 0 the visit pays and stores 1, so the next one pays
  // nothing.
  if (views == 0) {
    if (Money* m = activities::wallet(CanvasVKT)) m->Add1000Cash();
    set_active(Textplus1000, true);
  }
  ++views;
  engine::Engine::current().prefs().set_int(key_, views);
}

engine::Routine SceneryShow::FlyBy() {
  set_active(FlashScreen, true);
  co_await engine::wait_seconds(1.0);
  set_active(CameraVKT, false);
  set_active(FlashScreen, false);
  set_active(Caption, true);
  for (std::size_t i = 0; i < Cams.size(); ++i) {
    // Each camera stays on until the next pass turns it off, which leaves the last one to be
    // turned off after the loop.
    if (i > 0) set_active(Cams[i - 1], false);
    set_active(Cams[i], true);
    co_await engine::wait_seconds(3.0);
  }
  set_active(Cams[2], false);
  activities::show_hud();
  set_active(CameraVKT, true);
  set_active(Caption, false);
  set_active(Textplus1000, false);
}

// Set again on every stay call, so the panel returns if one object leaves while another is still
// inside.
void PanelWhileInside::on_trigger_stay(engine::Collider&) { set_active(Panel, true); }
void PanelWhileInside::on_trigger_exit(engine::Collider& other) {
  if (inside_.exit(other)) set_active(Panel, false);
}

void Triggers::on_start() {
  // The search finds active objects only, so it has to come before the panel is hidden.
  SceneryBudapestPanel = engine::find_with_tag("BudapestSceneryPanel");
  set_active(SceneryBudapestPanel, false);
}
void Triggers::on_trigger_stay(engine::Collider& other) {
  if (activities::trigger_tag(other) == "BudapestScenery") set_active(SceneryBudapestPanel, true);
}
void Triggers::on_trigger_exit(engine::Collider& other) {
  if (activities::trigger_tag(other) == "BudapestScenery") set_active(SceneryBudapestPanel, false);
}

void Jumps::on_trigger_enter(engine::Collider& other) {
  // The tag is tested first, so other objects' entries do not reach the filter.
  if (!activities::entered_by_player(other) || !passes_.enter(other)) return;
  if (Money* m = activities::wallet(CanvasVKT)) m->Add100Cash();
  start_routine(activities::ShowFor(Textplus100, 2.0));  // textplus100cor
}

void Info::on_create() { infopanel = engine::Engine::current().prefs().get_int("infopanel", 0); }

void Info::on_trigger_enter(engine::Collider& other) {
  if (!activities::entered_by_player(other) || !passes_.enter(other)) return;
  // Each value is tested in turn against the field as it is then; the routines change it only
  // after their wait, so one entry shows exactly one panel.
  for (std::int32_t k = 0; k < 5; ++k)
    if (infopanel == k) {
      set_active(InfoPanel[static_cast<std::size_t>(k)], true);
      // The panel after the fifth is the first again: k = 4 gives (4 + 1) % 5 = 0. A new visit
      // within the 2 s wait still finds the old value and shows the same panel.
      start_routine(SetNext((k + 1) % 5));
    }
}

engine::Routine Info::SetNext(std::int32_t next) {
  co_await engine::wait_seconds(2.0);
  infopanel = next;
  engine::Engine::current().prefs().set_int("infopanel", next);
}
