// The fuel refills of VKT_CarControllerV3 (declared in vehicle/car_controller.h).
//
//   refillpaid   control RefillPaid  refill routine, then the wallet on CanvasVKT charges (-1000)
//   refillbutt   control refillbut   refill routine, free (the fuel station's panel)
//   refillad     control RefillAD    rewarded video; HandleShowResult refills on Finished
//   fillafter2   race 4's acceptance 120 s later, the refill routine's steps
//
// refill: top up, hide NoFuelPanel and RefillPanel, wait 1 s, engine-start routine.
// The video refill tops up, hides only NoFuelPanel and starts the engine at once.
// Every refill restarts the engine (off for a second, start sound), running or not. The routines
// are not tracked: two taps run two refills, charge twice and restart the engine twice.
//
// Top-up. The refill used to pour refillSpeed (10000 l/s) times one frame's length and rely on
// the fuel model's clamp: above about 161 frames per second (62 l / 10000 l/s = 6.2 ms) that left
// the tank short, and with fuel consumption off (nothing clamps) it overfilled the tank by
// hundreds of litres. A refill now sets the tank to its capacity, whatever the frame rate.

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"
#include "services/ads/rewarded_offer.h"
#include "services/ads/rewarded_videos.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_wallet.h"

namespace {

void top_up(VKT_CarControllerV3& car) { car.fuelTank = car.fuelTankCapacity; }

void hide(const engine::Ref<engine::SceneObject>& o) {
  if (engine::SceneObject* obj = o.get()) obj->set_active(false);
}

// Binds a control's click to an operation of the car. The HUD outlives a car that is destroyed
// (a reset, a new spawn), so the listener holds the car weakly and does nothing once it is gone.
void bind(const engine::Ref<engine::SceneObject>& control, VKT_CarControllerV3& car,
          void (VKT_CarControllerV3::*operation)()) {
  engine::SceneObject* obj = control.get();
  if (!obj) return;
  engine::Button* button = obj->get_component<engine::Button>();
  if (!button) return;
  engine::Ref<VKT_CarControllerV3> weak(car);
  button->add_listener([weak, operation] {
    if (VKT_CarControllerV3* c = weak.get(); c && !c->being_destroyed()) (c->*operation)();
  });
}

}  // namespace

engine::Routine VKT_CarControllerV3::refill() {
  top_up(*this);
  hide(NoFuelPanel);
  hide(RefillPanel);
  co_await engine::wait_seconds(1.0);
  start_routine(StartEngineDelayed());
}

engine::Routine VKT_CarControllerV3::fillafter2() {
  co_await engine::wait_seconds(120.0);
  top_up(*this);
  hide(NoFuelPanel);
  hide(RefillPanel);
  co_await engine::wait_seconds(1.0);
  start_routine(StartEngineDelayed());
}

void VKT_CarControllerV3::refillpaid() {
  start_routine(refill());
  // Charged whatever the balance: a refill below 1000 cash leaves a debt.
  if (engine::SceneObject* canvas = CanvasVKT.get())
    if (CarWallet* wallet = canvas->get_component<CarWallet>()) wallet->charge_refill();
}

void VKT_CarControllerV3::refillbutt() { start_routine(refill()); }

void VKT_CarControllerV3::refillad() {
  show_rewarded_video(*this, [this](ads::ShowResult r) { HandleShowResult(r); });
}

void VKT_CarControllerV3::HandleShowResult(ads::ShowResult result) {
  if (!log_video_result(result)) return;
  top_up(*this);
  hide(NoFuelPanel);  // the fuel station's panel stays as it is
  start_routine(StartEngineDelayed());
}

void VKT_CarControllerV3::BindRefillControls() {
  bind(RefillPaid, *this, &VKT_CarControllerV3::refillpaid);
  bind(RefillAD, *this, &VKT_CarControllerV3::refillad);
  bind(refillbut, *this, &VKT_CarControllerV3::refillbutt);
  hide(NoFuelPanel);
  hide(RefillPanel);
}
