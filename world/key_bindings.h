#pragma once
// The driving keys and pad buttons a player can rebind, and their store.
//
// Each action has an id, a label for the controls screen and the README, a default key and a
// default pad button, and the place the game reads the key from (the vehicle package's settings,
// the follow camera, the reset). Its key is stored under "key.<id>" (the key's name, e.g. "G")
// and its pad button under "pad.<id>" (the button's name, e.g. "RightShoulder", or "None").
//
// A pad button drives its action by standing for the action's key in the engine's input
// (engine::Input::bind_pad_button), so everything that reads the key follows the pad as well;
// every change of a key or a button re-applies those bindings at once, so a rebind is live in
// the running car.
//
// load_key_bindings() applies what the store holds at start. A stored name that is no key (or no
// button), a key no action may have (reserved_why), or a key that another action already has
// reads as the default, with one log line each; two actions that swapped their keys read back
// swapped.
//
// Fixed, not rebindable (reserved_why names them): steering and the pedals (arrows or WASD, the
// left stick and the triggers), pause (Escape, the pad's Start), full screen (F11) and the
// telemetry plots (F3).
#include <string>
#include <vector>

#include "engine/core/preferences.h"
#include "engine/input/input.h"

struct KeyAction {
  const char* id;
  const char* label;
  engine::Key default_key;
  engine::PadButton default_pad;  // None: no pad button until the player gives it one
  engine::Key* slot;              // where the game reads the key
};

// Every rebindable action, in the order the controls screen lists them.
const std::vector<KeyAction>& key_actions();
// The reset key (puts the car back on its wheels on the road) and the camera key.
engine::Key reset_key();
engine::Key camera_key();
// The action's key and pad button now (Key::None / PadButton::None for an unknown id).
engine::Key key_of(const std::string& id);
engine::PadButton pad_of(const std::string& id);

// Why a key or a pad button can't be bound ("Escape pauses the game"), empty when it can.
std::string reserved_why(engine::Key k);
std::string reserved_why(engine::PadButton b);

// What the controls screen shows: "Space", "Left Shift", "1", "Up"; "A", "Right shoulder",
// "D-pad down"; "-" for PadButton::None.
std::string key_caption(engine::Key k);
// The caption of the action's key now, empty for an id that is no action (what the texts that
// name keys, "{boost}", are filled from).
std::string action_key_caption(const std::string& id);
std::string pad_caption(engine::PadButton b);

// The outcome of a rebind through the controls screen. A key (or button) that another action
// has is swapped: that action takes the old one, so no action is ever left without its key.
struct BindResult {
  bool done = false;     // the binding changed (or already was the one asked for)
  std::string swapped;   // the id of the action that took the old key, empty for none
  std::string message;   // what happened or why not, in the player's words
};
BindResult bind_key(engine::Preferences& prefs, const std::string& id, engine::Key key);
BindResult bind_pad(engine::Preferences& prefs, const std::string& id, engine::PadButton button);

void load_key_bindings(engine::Preferences& prefs);
// The strict form: false (nothing changed) for an unknown id, Key::None, a reserved key, or a key
// already bound to another action.
bool rebind_key(engine::Preferences& prefs, const std::string& id, engine::Key key);
// Every action's key and pad button back to its default, stored.
void reset_key_bindings(engine::Preferences& prefs);
// Makes each action's pad button stand for its key in `input` (Start stays Escape, the pause).
// The functions above call it on the running engine's input themselves.
void apply_pad_bindings(engine::Input& input);
