/*
 * Runs the car's five timed races and its drift quest, from the offer to the reward or the
 * failure. Driving into an icon shows a panel, its accept control starts a routine on the car, and
 * that routine counts down, opens the course and waits out the limit. A race ends in one of two
 * ways: the finish trigger stops the routine, or the routine reaches its end and declares the race
 * failed. The shared state lives on the car: `inmission` blocks new offers, `timeleft` and `stop`
 * drive the clock, and `raceSequence` holds the handle through which a finish stops its race.
 */
#include "activities/car_missions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "activities/popups.h"
#include "activities/race_course.h"
#include "activities/race_ghost.h"
#include "activities/speed_bands.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/time/time.h"
#include "engine/ui/widgets.h"
#include "vehicle/car_controller.h"

namespace activities {

namespace {

using Car = VKT_CarControllerV3;
using engine::Ref;
using engine::SceneObject;

// n runs from 1 to 5 and is not tested here; the table counts from 0.
const RaceRules& rules(int n) { return kRaces[n - 1]; }

// Builds tags in the scene's pattern: "Race", 3 and "Icon" give "Race3Icon".
std::string numbered(const char* stem, int n, const char* tail = "") {
  return stem + std::to_string(n) + tail;
}

// Sets the HUD control's own pressed state, as if it were being held down. Inactive children are
// searched too, and a car without the control is left as it is.
void press_handbrake(Car& car, bool pressed) {
  SceneObject* o = car.Handbrakebut.get();
  if (!o) return;
  if (auto* b = o->get_component_in_children<engine::Button>(true)) b->pressed = pressed;
}

// The car is held by a weak reference and tested again after the wait, since it may be gone by
// then.
engine::Routine Handbrake(Ref<Car> car) {
  if (car) press_handbrake(*car, true);
  co_await engine::wait_seconds(kHandbrakeHoldSeconds);
  if (car) press_handbrake(*car, false);
}

// A control that is absent or has no button is passed over, so a scene can leave some out.
void bind(const Ref<SceneObject>& control, Car& car, void (Car::*operation)()) {
  SceneObject* obj = control.get();
  engine::Button* button = obj ? obj->get_component<engine::Button>() : nullptr;
  if (!button) return;
  Ref<Car> weak(car);  // the HUD outlives a car that is replaced
  button->add_listener([weak, operation] {
    // A car on its way out can still be reachable through the reference, so that is tested as
    // well.
    if (Car* c = weak.get(); c && !c->being_destroyed()) (c->*operation)();
  });
}

// Counts from race 1, so `last` = 3 switches the icons of races 1, 2 and 3, and 0 switches none.
void icons_of_races_up_to(Car& car, int last, bool active) {
  for (int k = 1; k <= last; ++k) set_active(car.Race(k).Icon, active);
}

// Courses carry one of two reset components, and the race's rules name the one to use, separately
// for a timeout and a finish. A course without the named component is left alone.
void reset_course(Car& car, int n, CourseResetKind kind) {
  SceneObject* root = car.Race(n).Triggers.get();
  if (!root) return;
  if (kind == CourseResetKind::Links11) {
    if (auto* r = root->get_component<ResetCheckpoints>()) r->ResetChecks();
  } else if (auto* r = root->get_component<ResetCheckpoints4>()) {
    r->ResetChecks();
  }
}

// Each race's best time, stored under "raceNbest" (seconds; absent or 0: none yet) and shown on
// its offer panel by the label "RaceNBest" ("Best: 0:38.4"), when the panel has one.
std::string best_key(int n) { return "race" + std::to_string(n) + "best"; }

// With no time stored the label keeps the text it was built with.
void show_best(Car& car, int n) {
  SceneObject* panel = car.Race(n).Panel.get();
  SceneObject* label = panel ? panel->find_child("Race" + std::to_string(n) + "Best") : nullptr;
  if (!label) return;
  const float best = engine::Engine::current().prefs().get_float(best_key(n), 0.0f);
  if (best <= 0) return;
  char buf[48];
  // The seconds are padded to four characters: 98.4 gives "1:38.4" and 5.2 gives "0:05.2".
  std::snprintf(buf, sizeof buf, "Best: %d:%04.1f", static_cast<int>(best / 60), std::fmod(best, 60.0f));
  set_text(Ref<SceneObject>(label), buf);
}

void record_time(Car& car, int n, float seconds) {
  engine::Preferences& prefs = engine::Engine::current().prefs();
  const float best = prefs.get_float(best_key(n), 0.0f);
  // 0 stands for no time yet, so a first finish is stored whatever it is; after that only a faster
  // one is. With 38.4 stored, 40.0 changes nothing.
  if (best <= 0 || seconds < best) prefs.set_float(best_key(n), seconds);
  show_best(car, n);
}

// The race sequence, one body for all five races.
engine::Routine RaceSequence(Car& car, int n) {
  const RaceRules& race = rules(n);
  Car::RaceObjects& r = car.Race(n);
  // 1. Fuel for the race, the start point, the handbrake, the first camera.
  car.fuelTank = std::min(car.fuelTankCapacity,
                          car.fuelTank + car.refillSpeed * engine::Time::delta_time());
  // A standing start: the car arrives at rest and stays there until "START", or the speed it came
  // in with, or a throttle held through the count, carries it over the line and away while the
  // cameras show the route.
  if (SceneObject* start = r.Start.get()) place_at(car.object(), *start, car.object());
  // Taken after the move, so the car is held at the start point, and kept in the routine across
  // the waits. The handbrake alone would not do: `inmission` is still 0 during the count, so
  // leaving the icon's trigger can release it through TriggerExit.
  StartHold hold(&car.object());
  press_handbrake(car, true);
  hide_hud();
  set_active(r.Cam1, true);
  set_text(car.StartCounter, "3");
  co_await engine::wait_seconds(kCountdownStepSeconds);
  // 2., 3. The other two cameras.
  set_active(r.Cam1, false);
  // The previous camera goes off before the next comes on, so the route cameras do not overlap.
  set_active(r.Cam2, true);
  set_text(car.StartCounter, "2");
  co_await engine::wait_seconds(kCountdownStepSeconds);
  set_active(r.Cam2, false);
  set_active(r.Cam3, true);
  set_text(car.StartCounter, "1");
  co_await engine::wait_seconds(kCountdownStepSeconds);
  // 4. START: the HUD, the clock, the course.
  set_active(r.Cam3, false);
  show_hud();
  car.timeleft = race.limit_s;
  car.stop = false;
  set_active(r.Icon, false);
  // May be hidden already, if the move to the start point took the car out of the icon's trigger.
  set_active(r.Panel, false);
  set_active(r.Triggers, true);
  if (race.switches_traffic) set_active(car.AICars, false);
  icons_of_races_up_to(car, race.hides_icons_up_to, false);
  // From here TriggerEnter makes no offers and TriggerExit leaves the panels alone.
  car.inmission = 1;
  set_active(car.DriftIcon, false);
  press_handbrake(car, false);
  hold.release();
  set_text(car.StartCounter, "START");
  RaceGhost::of_scene().begin(car, n, race.limit_s);
  co_await engine::wait_seconds(kCountdownStepSeconds);
  // 5. The limit runs out ...
  set_text(car.StartCounter, "");
  // This wait begins one countdown step after the clock did, so with a limit of 60 s and steps of
  // 2 s the failure comes 62 s after START.
  co_await engine::wait_seconds(race.limit_s);
  // 6. ... and with the car still racing, the race has failed (2 s after the clock read 0).
  if (car.inmission != 1) co_return;
  // What follows undoes the switches made at START, as Finish does for a race that was won.
  RaceGhost::of_scene().abandon();
  car.stop = true;
  set_active(r.Failed, true);
  car.inmission = 0;
  set_active(r.Icon, true);
  set_active(car.DriftIcon, true);
  set_text(car.timertext, "");
  reset_course(car, n, race.timeout_reset);
  if (race.switches_traffic) set_active(car.AICars, true);
  set_active(r.Triggers, false);
  icons_of_races_up_to(car, race.hides_icons_up_to, true);
  // The routine is about to end by itself, so its handle is only cleared, not stopped.
  car.raceSequence[n - 1] = {};
}

void Finish(Car& car, int n) {
  const RaceRules& race = rules(n);
  Car::RaceObjects& r = car.Race(n);
  icons_of_races_up_to(car, race.hides_icons_up_to, true);
  // Must happen on a finish, or the routine would wait on and could fail a race already won, or a
  // later mission that has set `inmission` to 1 again.
  car.stop_routine(car.raceSequence[n - 1]);
  car.raceSequence[n - 1] = {};
  car.inmission = 0;
  // The time driven is the limit less what the clock has left: 60 - 21.6 = 38.4 s. The ghost gets
  // the same figure.
  record_time(car, n, race.limit_s - car.timeleft);
  RaceGhost::of_scene().finish(race.limit_s - car.timeleft);
  set_active(r.Finished, true);
  set_active(r.Icon, true);
  set_active(car.DriftIcon, true);
  car.stop = true;
  set_text(car.timertext, "");
  pay(car.CanvasVKT, std::string(race.reward));
  set_active(r.Triggers, false);
  if (race.switches_traffic) set_active(car.AICars, true);
  reset_course(car, n, race.finish_reset);
}

// The drift quest's end, 120 s after the accept; nothing ends it earlier.
engine::Routine stopp(Car& car) {
  // No wait follows this one, so the whole clean-up happens in one go.
  co_await engine::wait_seconds(kDriftQuestSeconds);
  car.notdriftmodetrue();
  car.timeleft = kDriftQuestSeconds;
  car.stop = true;
  set_text(car.timertext, "");
  set_active(car.DriftIcon, true);
  set_active(car.Race(1).Icon, true);
  car.inmission = 0;
}

// The speed is read once and each band holding it is served, so a speed that lies in two bands
// brings two flashes and two results. A band without an operation pays nothing and shows the
// too-slow text.
void SpeedTrigger(Car& car, const SpeedTable& table) {
  const float kmh = car.speed;
  for (const SpeedBand* band : bands_holding(table, kmh)) {
    car.start_routine(ShowFor(car.FlashScreenWhite, 0.4));
    if (band->operation.empty()) {
      car.start_routine(ShowFor(car.Notenoughspeedtext, 2.0));
    } else {
      pay(car.CanvasVKT, std::string(band->operation));
      car.start_routine(ShowTextFor(car.CameraSpeedText, std::string(band->text), 2.0));
    }
  }
}

}  // namespace

// Each call adds listeners to the controls, so a second call for the same car would make one press
// count twice.
void RaceMissions::Connect(Car& car) {
  // The listeners need operations without arguments, so each race has its own; entry n - 1 belongs
  // to race n.
  static constexpr void (Car::*kAccept[])() = {&Car::AcceptRace1Mission, &Car::AcceptRace2Mission,
                                               &Car::AcceptRace3Mission, &Car::AcceptRace4Mission,
                                               &Car::AcceptRace5Mission};
  bind(car.DriftQuestAcceptBut, car, &Car::AcceptQuest);
  for (int n = 1; n <= 5; ++n) {
    bind(car.Race(n).AcceptBut, car, kAccept[n - 1]);
    show_best(car, n);
  }
}

// Offers depend on `inmission` being 0; finishes and speed triggers go by the tag alone and work
// during a mission too.
void RaceMissions::TriggerEnter(Car& car, engine::Collider& other) {
  const std::string& tag = trigger_tag(other);
  // 1. The drift quest's icon.
  if (tag == "DriftIcon" && car.inmission == 0) {
    set_active(car.DriftQuestPanel, true);
    car.start_routine(Handbrake(Ref<Car>(car)));
  }
  // 2. The race offers.
  for (int n = 1; n <= 5; ++n)
    if (tag == numbered("Race", n, "Icon") && car.inmission == 0) {
      set_active(car.Race(n).Panel, true);
      car.start_routine(Handbrake(Ref<Car>(car)));
    }
  // 3. The finishes.
  for (int n = 1; n <= 5; ++n)
    if (tag == numbered("FinishRace", n)) Finish(car, n);
  // 4. The speed triggers.
  for (const SpeedTable& t : kCarSpeedTriggers)
    if (tag == t.name) SpeedTrigger(car, t);
}

// Leaving an icon without accepting takes the offer back and releases the handbrake, even if its
// hold time is not over.
void RaceMissions::TriggerExit(Car& car, engine::Collider& other) {
  const std::string& tag = trigger_tag(other);
  if (car.inmission != 0) return;  // the panels keep their state during a mission
  if (tag == "DriftIcon") {
    set_active(car.DriftQuestPanel, false);
    press_handbrake(car, false);
  }
  for (int n = 1; n <= 5; ++n)
    if (tag == numbered("Race", n, "Icon")) {
      set_active(car.Race(n).Panel, false);
      press_handbrake(car, false);
    }
}

void RaceMissions::AcceptRace(Car& car, int n) {
  engine::RoutineHandle& running = car.raceSequence[n - 1];
  // A handle can outlast its routine, so both are tested. This keeps a second press during the
  // count from starting a second sequence.
  if (running && car.routine_running(running)) return;  // one sequence per race
  // `running` refers to the car's own slot, so this is the handle that Finish later stops.
  running = car.start_routine(RaceSequence(car, n));
  // Runs beside the sequence with its handle not kept, so finishing the race does not stop it.
  if (n == 4) car.start_routine(car.fillafter2());
}

// Unlike a race, the quest has no countdown: the clock and `inmission` are set at once.
void RaceMissions::AcceptQuest(Car& car) {
  car.setnotdriftmode();
  car.timeleft = kDriftQuestSeconds;
  car.stop = false;
  car.start_routine(stopp(car));
  // Has to be hidden here, because with `inmission` at 1 TriggerExit no longer does it.
  set_active(car.DriftQuestPanel, false);
  set_active(car.DriftIcon, false);
  car.inmission = 1;
  set_active(car.Race(1).Icon, false);
}

void install_car_missions() {
  // Static, so the installed pointer stays valid after this function returns; a repeated call
  // installs the same object.
  static RaceMissions missions;
  CarMissions::Install(&missions);
}

}  // namespace activities
