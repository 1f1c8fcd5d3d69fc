#pragma once
// The driving keys a player can rebind, with the pad button that does the same, and their store.
//
// Each action has an id (its preference key is "key.<id>", holding the key's name, e.g. "G"), a
// label for the controls screen and the README, the pad button, and the place the game reads the
// key from (the vehicle package's settings, the follow camera, the reset). load_key_bindings()
// applies what the store holds at start; rebind_key() changes one and stores it at once. A stored
// name that is no key, or a key another action already has, reads as the default with one log line.
//
// Fixed, not rebindable: steering and the pedals (arrows or WASD, the left stick and the triggers),
// pause (Escape, the pad's Start) and full screen (F11).
#include <string>
#include <vector>

#include "engine/core/preferences.h"
#include "engine/input/input.h"

struct KeyAction {
  const char* id;
  const char* label;
  const char* pad;           // the pad button, as the controls screen names it
  engine::Key default_key;
  engine::Key* slot;         // where the game reads it
};

// Every rebindable action, in the order the controls screen lists them.
const std::vector<KeyAction>& key_actions();
// The reset key (puts the car back on its wheels on the road) and the camera key.
engine::Key reset_key();
engine::Key camera_key();

void load_key_bindings(engine::Preferences& prefs);
// False (nothing changed) for an unknown id, Key::None, or a key already bound to another action.
bool rebind_key(engine::Preferences& prefs, const std::string& id, engine::Key key);
// Every action back to its default, stored.
void reset_key_bindings(engine::Preferences& prefs);
