/*
 * Drives the timed circuit from the start button to the last gate. StartCircuitRace puts the car
 * in place and resets course and clock, then a coroutine plays the camera countdown, opens the
 * course and starts the Timer. Gates switch themselves off as they are entered. The Timer's
 * enabled flag is the shared switch: FreshCourse clears it, the coroutine sets it and the last
 * gate clears it, which freezes the time shown.
 */
#include "activities/circuit_race.h"

#include <cstdio>

#include "activities/popups.h"
#include "engine/core/engine.h"
#include "engine/time/time.h"
#include "engine/ui/widgets.h"

using activities::set_active;

namespace {
Timer* timer_on(const engine::Ref<engine::SceneObject>& canvas) {
  engine::SceneObject* c = canvas.get();
  return c ? c->get_component<Timer>() : nullptr;
}
}  // namespace

std::string circuit_clock_text(float seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(seconds));
  return buf;
}

// The handle stays set after its routine has ended, so the routine's running state is tested as
// well.
bool QuestCircuitRace1::counting_down() const { return countdown_ && routine_running(countdown_); }

void QuestCircuitRace1::StartCircuitRace() {
  if (counting_down()) return;
  theCar = engine::find_with_tag("Player");
  if (engine::SceneObject* car = theCar.get())
    if (engine::SceneObject* to = TransformCircuitRace1.get()) activities::place_at(*car, *to, object());
  activities::hide_hud();
  set_active(FlashScreen, true);
  // Has to come before the routine starts, since the routine reopens the course and enables the
  // clock that this call shuts.
  FreshCourse();
  countdown_ = start_routine(CircuitRace1Cor());
  set_active(CircuitRace1Panel, false);
}

void QuestCircuitRace1::FreshCourse() {
  if (Timer* t = timer_on(CanvasVKT)) {
    t->set_enabled(false);
    t->Restart();
  }
  set_active(CircuitRace1TimerText, false);
  engine::SceneObject* course = RaceCircuit1.get();
  if (!course) return;
  // Passed gates have switched themselves off, so the search takes in inactive children too.
  for (Checkpoints* gate : course->get_components_in_children<Checkpoints>(true)) {
    gate->object().set_active(true);
    if (gate->acessdenied) set_active(gate->AcessDenied, true);
  }
  course->set_active(false);  // the course opens at "START"
}

engine::Routine QuestCircuitRace1::CircuitRace1Cor() {
  // A standing start (the car was put there at rest): held until "START".
  activities::StartHold hold(theCar.get());
  set_active(FlashScreen, true);
  co_await engine::wait_seconds(1.0);
  set_active(CameraVKT, false);
  set_active(FlashScreen, false);
  set_active(Cam1CircuitRace1, true);
  activities::set_text(CircuitText, "3");
  set_active(CircuitText, true);
  co_await engine::wait_seconds(3.0);
  set_active(Cam1CircuitRace1, false);
  set_active(Cam2CircuitRace1, true);
  activities::set_text(CircuitText, "2");
  co_await engine::wait_seconds(3.0);
  set_active(Cam2CircuitRace1, false);
  set_active(Cam3CircuitRace1, true);
  activities::set_text(CircuitText, "1");
  co_await engine::wait_seconds(3.0);
  set_active(Cam3CircuitRace1, false);
  activities::set_text(CircuitText, "START");
  // Control returns as the course opens, but the clock is enabled a second later, so the first
  // second of driving is not counted.
  hold.release();
  activities::show_hud();
  set_active(CameraVKT, true);
  set_active(RaceCircuit1, true);
  co_await engine::wait_seconds(1.0);
  activities::set_text(CircuitText, "");
  set_active(CircuitText, false);
  if (Timer* t = timer_on(CanvasVKT)) t->set_enabled(true);
  set_active(CircuitRace1TimerText, true);
}

void Checkpoints::on_trigger_enter(engine::Collider&) {
  object().set_active(false);
  if (acessdenied) set_active(AcessDenied, false);
  if (lastcheckpoint)
    if (Timer* t = timer_on(CanvasVKT)) t->set_enabled(false);
}

void Timer::Restart() {
  timer = CircuitRace1Timer;
  canCount = true;
  doOnce = false;
}

void Timer::on_start() { timer = CircuitRace1Timer; }

void Timer::on_frame() {
  engine::TextLabel* display = SecondsLeftCircuitRace1.get();
  // The frame that crosses zero still shows its remainder: 0.01 left and a 0.02 s frame read
  // "-0.01". The next frame takes the other branch and settles on "0.00".
  if (timer >= 0 && canCount) {
    timer -= engine::Time::delta_time();
    if (display) display->text = circuit_clock_text(timer);
  } else if (timer <= 0 && !doOnce) {
    canCount = false;
    doOnce = true;
    if (display) display->text = "0.00";
    timer = 0;
  }
}
