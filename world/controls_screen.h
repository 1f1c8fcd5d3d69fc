#pragma once
// ControlsScreen: the CONTROLS screen of the main menu and of the world's pause panel. It lists
// every rebindable action with its key and its pad button, and the controls that are always the
// same (steering and pedals, the orbit camera, pause, full screen, telemetry); the pad's rumble
// switch; and RESET TO DEFAULTS.
//
//   shown ──click Rebind_<id>──▶ waiting for a key ──a key──▶ bound (swapped if taken), shown
//     │   ──click RebindPad_<id>─▶ waiting for a pad button ──a button──▶ ...
//     │                                 │ Escape (or the pad's Start): cancelled, nothing changes
//     └── BACK, Escape or Start: closed
//
// A key (or button) that another action already has is swapped: that action takes the old one,
// and the message says so. A key no action may have (Escape, F11, F3, the arrows and WASD; the
// pad's Start) is refused with the reason, and the screen keeps waiting. Every change is stored at
// once (key.<id>, pad.<id>, pad.rumble) and is live in the running car (see key_bindings.h).
// While the screen is open the pause key belongs to it: PauseCode leaves Escape alone.
//
// Scene objects, named after the fields that hold them (the families by action id):
//   ControlsPanel            the whole screen (a dimmed backdrop that takes the pointer)
//   Rebind_<id>              the action's key button, its caption "Rebind_<id>Text"
//   RebindPad_<id>           the action's pad button, its caption "RebindPad_<id>Text"
//   ControlsMessage          what happened, or what the screen waits for
//   ControlsRumble           the rumble switch ("ControlsRumbleText": "PAD RUMBLE: ON" / "OFF")
//   ControlsReset            RESET TO DEFAULTS
//   ControlsBack             BACK
// <id> is the action's id in key_actions(): handbrake, boost, gear_up, gear_down, neutral, camera,
// reset, lights, high_beam, indicator_left, indicator_right, hazard, engine.

#include <map>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"

class ControlsScreen : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> ControlsPanel;
  std::map<std::string, engine::Ref<engine::Button>> Rebind;     // by action id
  std::map<std::string, engine::Ref<engine::Button>> RebindPad;  // by action id
  engine::Ref<engine::TextLabel> ControlsMessage;
  engine::Ref<engine::Button> ControlsRumble;
  engine::Ref<engine::Button> ControlsReset;
  engine::Ref<engine::Button> ControlsBack;

  void Open();
  void Close();
  // Waits for a key (pad false) or a pad button (pad true) for the action.
  void StartCapture(const std::string& id, bool pad);
  void CancelCapture();
  void ResetControls();
  void ToggleRumble();

  const std::string& capturing() const { return capture_id_; }  // empty while not waiting

  void on_frame() override;
  void on_late_frame() override;
  void on_enable() override;
  void on_disable() override;

 private:
  void show();  // every caption from the bindings now
  void say(const std::string& text);
  std::string capture_id_;
  bool capture_pad_ = false;
  std::string swapped_id_;  // the action that took the old key in the last swap, marked
  bool swapped_pad_ = false;
  std::int64_t cancelled_frame_ = -1;  // the frame whose Escape cancelled a capture
};

// Builds the screen on a canvas of its own (drawn over the menu's and the HUD's), closed.
ControlsScreen& build_controls_screen();

// pad.rumble: 1 (the default) lets the pads shake, 0 keeps them still.
bool pad_rumble_on();
