/*
 * Gives the activities null-tolerant access to scene objects, the wallet and the HUD: an empty
 * reference or a missing component turns a setter into a no-op and a getter into null or empty
 * text. The timed pop-ups are routines built on those same setters. StartHold is the one piece
 * with state of its own, and it gives control back only to a car it took control from.
 */
#include "activities/popups.h"

#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/ui/widgets.h"
#include "activities/hud_switch.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_recovery.h"

namespace activities {

namespace {
// Built on the first call, so code that runs during static initialisation can use it too.
const std::string& player_tag() {
  static const std::string tag = "Player";
  return tag;
}
}  // namespace

engine::SceneObject* player_car() { return engine::find_with_tag(player_tag()); }

bool entered_by_player(engine::Collider& other) { return other.owner_object().compare_tag(player_tag()); }

const std::string& trigger_tag(engine::Collider& other) { return other.object().tag(); }

void set_active(const engine::Ref<engine::SceneObject>& o, bool active) {
  if (engine::SceneObject* obj = o.get()) obj->set_active(active);
}

void set_text(const engine::Ref<engine::SceneObject>& o, const std::string& text) {
  if (engine::SceneObject* obj = o.get())
    if (auto* label = obj->get_component<engine::TextLabel>()) label->text = text;
}

// An empty result can mean a blank label as well as a missing one.
std::string text_of(const engine::Ref<engine::SceneObject>& o) {
  if (engine::SceneObject* obj = o.get())
    if (auto* label = obj->get_component<engine::TextLabel>()) return label->text;
  return {};
}

Money* wallet(const engine::Ref<engine::SceneObject>& canvas) {
  engine::SceneObject* c = canvas.get();
  return c ? c->get_component<Money>() : nullptr;
}

void pay(const engine::Ref<engine::SceneObject>& canvas, const std::string& operation) {
  if (Money* m = wallet(canvas)) m->Invoke(operation);
}

HudSwitch* hud_switch() {
  engine::Engine* e = engine::Engine::current_or_null();
  return e ? e->find_component<HudSwitch>(true) : nullptr;
}
void hide_hud() {
  if (HudSwitch* h = hud_switch()) h->HideTheCanvas();
}
void show_hud() {
  if (HudSwitch* h = hud_switch()) h->ShowCanvas();
}

// The parameters are taken by value because the routine outlives the call: a reference to the
// caller's object could dangle after the wait.
engine::Routine ShowFor(engine::Ref<engine::SceneObject> o, double seconds) {
  set_active(o, true);
  co_await engine::wait_seconds(seconds);
  set_active(o, false);
}

engine::Routine ShowTextFor(engine::Ref<engine::SceneObject> o, std::string text, double seconds) {
  set_text(o, text);
  set_active(o, true);
  co_await engine::wait_seconds(seconds);
  set_active(o, false);
}

void place_at(engine::SceneObject& car, const engine::SceneObject& to, const engine::SceneObject& attitude) {
  const engine::Vec3 a = attitude.node().euler_angles();
  // With `to` at yaw 90 and `attitude` at pitch 5, roll 2, the car ends at (5, 90, 2).
  car.node().set_position_and_rotation(to.node().position(),
                                       engine::euler(a.x, to.node().euler_angles().y, a.z));
  if (auto* controller = car.get_component<VKT_CarControllerV3>()) bring_to_rest(*controller);
}

StartHold::StartHold(engine::SceneObject* car) { hold(car); }

bool StartHold::hold(engine::SceneObject* car) {
  // Released before canControl is read: when the same car is held again, our own hold would
  // otherwise look like somebody else's.
  release();
  VKT_CarState* state = car ? car->get_component<VKT_CarState>() : nullptr;
  // car_ stays empty here, so a later release() cannot hand control back on behalf of another
  // holder.
  if (!state || !state->canControl) return false;
  state->SetCanControl(false);
  car_ = state;
  return true;
}

void StartHold::release() {
  if (VKT_CarState* state = car_.get()) state->SetCanControl(true);
  // Forgetting the car makes a second release() do nothing, which the destructor relies on after
  // an explicit one.
  car_ = {};
}

}  // namespace activities
