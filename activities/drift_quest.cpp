/*
 * Runs the marker's own drift quest, and the button that forwards to the car's quest instead.
 * AcceptQuest sets the car's drift mode, starts the clock on display and launches stopp, whose own
 * wait, not that clock, ends the quest and restores the marker. `stop` gates the counting per
 * frame, and `inmission` keeps the panel still during a quest.
 */
#include "activities/drift_quest.h"

#include <cmath>
#include <string>

#include "activities/popups.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"

namespace {
VKT_CarControllerV3* controller_of(const engine::Ref<engine::SceneObject>& o) {
  engine::SceneObject* obj = o.get();
  return obj ? obj->get_component<VKT_CarControllerV3>() : nullptr;
}
}  // namespace

// The seconds are not padded: 125.9 gives 2 minutes and a remainder of 5.9, so it reads "Time
// left: 2:5".
std::string mission_clock_text(float seconds) {
  const int minutes = static_cast<int>(seconds / 60.0f);
  const int rest = static_cast<int>(std::fmod(seconds, 60.0f));
  return "Time left: " + std::to_string(minutes) + ":" + std::to_string(rest);
}

void DriftQuest::on_create() { rend = get_component<engine::Renderer>(); }

void DriftQuest::on_frame() {
  theCar = activities::player_car();
  if (stop) {
    // No clock to count until a quest is accepted: AcceptQuest wakes it (the marker stands in
    // the world for most of a drive with nothing to do).
    rest_frames();
    return;
  }
  timeleft -= engine::Time::delta_time();
  if (engine::TextLabel* t = timertext.get()) t->text = mission_clock_text(timeleft);
}

void DriftQuest::on_trigger_enter(engine::Collider& other) {
  // The filter is updated before `inmission` is tested, so its collider count also follows the car
  // during a quest. With the tests swapped, an entry made then would go uncounted.
  if (activities::entered_by_player(other) && inside_.enter(other) && inmission == 0)
    activities::set_active(DriftQuestPanel, true);
}

void DriftQuest::on_trigger_exit(engine::Collider& other) {
  if (activities::entered_by_player(other) && inside_.exit(other) && inmission == 0)
    activities::set_active(DriftQuestPanel, false);
}

void DriftQuest::AcceptQuest() {
  // Looked up now: while no quest runs the marker rests, and its last look may be old.
  theCar = activities::player_car();
  if (VKT_CarControllerV3* car = controller_of(theCar)) car->setnotdriftmode();
  // Cleared before the frames are woken, or the next on_frame would put the marker back to rest.
  stop = false;
  wake_frames();
  start_routine(stopp());
  activities::set_active(TimeLeftImage, true);
  activities::set_active(DriftQuestPanel, false);
  if (engine::Renderer* r = rend.get()) r->set_enabled(false);
  activities::set_active(Sphere, false);
  inmission = 1;
}

engine::Routine DriftQuest::stopp() {
  co_await engine::wait_seconds(120.0);
  // on_frame renews theCar while the quest runs, so this reaches the current player car.
  if (VKT_CarControllerV3* car = controller_of(theCar)) car->notdriftmodetrue();
  timeleft = 120.0f;
  stop = true;
  if (engine::TextLabel* t = timertext.get()) t->text = "";
  activities::set_active(TimeLeftImage, false);
  if (engine::Renderer* r = rend.get()) r->set_enabled(true);
  activities::set_active(Sphere, true);
  inmission = 0;
}

void AcceptQuests::on_start() { theCar = engine::find_with_tag("Player"); }

void AcceptQuests::TaskOnClick() {
  theCar = engine::find_with_tag("Player");
  VKT_CarControllerV3* car = controller_of(theCar);
  if (!car || car->inmission != 0) return;
  car->AcceptQuest();
}
