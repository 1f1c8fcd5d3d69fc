#pragma once
// Small helpers every activity uses: the tag tests of the trigger callbacks, the wallet and the
// HUD switch as the activities reach them, and the timed pop-ups.
//
// Pop-ups are never cancelled by newer ones: a second pop-up within the first one's time writes
// its text at once, and the first routine still hides the object when its own time is up.

#include <string>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/routine.h"

namespace engine {
class Collider;
class Behaviour;
}  // namespace engine
class Money;
class HudSwitch;
class VKT_CarState;

namespace activities {

// The player's car: the first active object tagged "Player" (engine::find_with_tag, with the
// tag's text made once rather than on every call: the HUD asks every frame).
engine::SceneObject* player_car();
// The tag of the object that owns `other` (a car's body or wheel collider reports the car).
bool entered_by_player(engine::Collider& other);
// The tag of the trigger's own object (what the car's handlers test).
const std::string& trigger_tag(engine::Collider& other);

void set_active(const engine::Ref<engine::SceneObject>& o, bool active);
// Writes the text of the object's TextLabel; nothing when it has none.
void set_text(const engine::Ref<engine::SceneObject>& o, const std::string& text);
std::string text_of(const engine::Ref<engine::SceneObject>& o);

// The wallet on a HUD canvas, or nullptr.
Money* wallet(const engine::Ref<engine::SceneObject>& canvas);
// Calls the wallet's operation by name ("Add250Cash"); nothing without a wallet.
void pay(const engine::Ref<engine::SceneObject>& canvas, const std::string& operation);
// The scene's one HUD switch, looked up by type each time (nullptr when the scene has none).
HudSwitch* hud_switch();
void hide_hud();
void show_hud();

// Activates `o`, waits `seconds`, deactivates it.
engine::Routine ShowFor(engine::Ref<engine::SceneObject> o, double seconds);
// Writes `text` into `o`'s label, then as ShowFor.
engine::Routine ShowTextFor(engine::Ref<engine::SceneObject> o, std::string text, double seconds);

// Moves `car` to `to`'s position, its rotation the Euler angles (pitch and roll of `attitude`,
// yaw of `to`), and stops it there (no speed, no spin, first gear: vehicle/car_recovery.h). A car
// that kept its speed would carry on from the new place, sideways when it came in across it.
void place_at(engine::SceneObject& car, const engine::SceneObject& to, const engine::SceneObject& attitude);

// Holds a car at a standing start: no throttle and the handbrake on, as while it is not the
// driver's, until release() or the hold's end (a routine's hold ends with the routine, however it
// ends). A car someone else already holds (its first second in the world) is left to them.
class StartHold {
 public:
  StartHold() = default;
  explicit StartHold(engine::SceneObject* car);
  StartHold(const StartHold&) = delete;
  StartHold& operator=(const StartHold&) = delete;
  ~StartHold() { release(); }
  // Holds `car` (the one held before is let go first); false when there is nothing to hold.
  bool hold(engine::SceneObject* car);
  void release();
  // The car held now, or null.
  VKT_CarState* held() const { return car_.get(); }

 private:
  engine::Ref<VKT_CarState> car_;
};

}  // namespace activities
