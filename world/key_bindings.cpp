/*
 * Holds the key and pad button of each rebindable action, and loads, changes, resets and stores
 * them. Keys have no copy here: an action's slot points at the variable the game reads, so writing
 * through it is the rebind. Pad buttons live in pads(), a list parallel to key_actions(), and take
 * effect through apply_pad_bindings, which maps each one to its action's current key. A change of
 * either therefore ends with apply_to_running_engine. Loading checks stored names one by one, then
 * against each other.
 */
#include "world/key_bindings.h"

#include <array>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "vehicle/car_recovery.h"
#include "vkt/car_camera.h"
#include "vkt/settings.h"

using engine::Key;
using engine::PadButton;

namespace {

// The slots point into the VKTSettings instance and at two static members, so those must outlive
// the list. The ids form the store's entry names; changing one abandons the player's stored
// choice.
std::vector<KeyAction> build() {
  VKTSettings& s = VKTSettings::Instance();
  using P = PadButton;
  // Order matters beyond the screen: when two stored bindings clash on load, the earlier action
  // keeps its own. The defaults must differ from each other, apart from P::None, because
  // settle_collisions never moves a default.
  return {
      {"handbrake", "Handbrake", Key::Space, P::A, &s.handbrakeKB},
      {"boost", "Boost (while it lasts)", Key::F, P::X, &s.boostKB},
      {"gear_up", "Gear up (manual gearbox)", Key::LeftShift, P::RightShoulder, &s.shiftGearUp},
      {"gear_down", "Gear down (manual gearbox)", Key::LeftControl, P::LeftShoulder, &s.shiftGearDown},
      {"neutral", "Neutral (hold)", Key::N, P::DpadDown, &s.NGear},
      {"camera", "Camera view", Key::C, P::Y, &VKT_CarCamera::cycleKey},
      {"reset", "Reset the car onto the road", Key::R, P::B, &CarRecovery::resetKey},
      {"lights", "Headlights", Key::L, P::Back, &s.lowBeamHeadlightsKB},
      {"high_beam", "High beam", Key::K, P::DpadUp, &s.highBeamHeadlightsKB},
      {"indicator_left", "Left indicator", Key::Q, P::DpadLeft, &s.leftIndicatorKB},
      {"indicator_right", "Right indicator", Key::E, P::DpadRight, &s.rightIndicatorKB},
      {"hazard", "Hazard lights", Key::Z, P::None, &s.hazardIndicatorKB},
      {"engine", "Start or stop the engine", Key::I, P::None, &s.startEngineKB},
  };
}

// The pad buttons now, in the order of key_actions().
std::vector<PadButton>& pads() {
  // Filled with the defaults on first use; its size then stays that of key_actions(), so one index
  // serves both lists.
  static std::vector<PadButton> p = [] {
    std::vector<PadButton> v;
    for (const KeyAction& a : key_actions()) v.push_back(a.default_pad);
    return v;
  }();
  return p;
}

// Returns -1 for an unknown id, which callers must test before casting to an unsigned index.
int index_of(const std::string& id) {
  const auto& all = key_actions();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (id == all[i].id) return static_cast<int>(i);
  return -1;
}

std::string key_pref(const KeyAction& a) { return std::string("key.") + a.id; }
std::string pad_pref(const KeyAction& a) { return std::string("pad.") + a.id; }

// The label without its note: "Boost (while it lasts)" -> "Boost".
std::string short_label(const KeyAction& a) {
  const std::string l = a.label;
  const auto at = l.find(" (");
  return at == std::string::npos ? l : l.substr(0, at);
}

// With no engine there is no input to map, but the slots and pads() already hold the new bindings
// for a later apply_pad_bindings.
void apply_to_running_engine() {
  if (engine::Engine* e = engine::Engine::current_or_null()) apply_pad_bindings(e->input());
}

// Resolves what the store holds against the defaults: a value read from the store that another
// action also has is given up (back to the default), keeping the earlier action's, or the
// default's owner, until no two actions share one. `none` may be shared (no pad button).
template <class T>
void settle_collisions(std::vector<T>& value, std::vector<bool>& stored, const std::vector<T>& def, T none,
                       const std::vector<std::string>& names, const char* what) {
  // Passes repeat because a default put back can clash with a stored value already checked. Say
  // handbrake is stored as C and camera as F, with boost on its default F. The first pass finds
  // handbrake unique and sends camera back to C; the second then sends handbrake back to Space.
  // Each change clears one stored flag, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Only stored values give way. An action on its default keeps it, whatever its place in the
      // list.
      if (!stored[i] || value[i] == none) continue;
      for (std::size_t j = 0; j < value.size(); ++j) {
        // A later stored duplicate is passed over here because it gives way itself when its own
        // turn comes.
        if (j == i || value[j] != value[i] || (stored[j] && j > i)) continue;
        engine::log_info(std::string("Controls: the stored ") + what + " for " + key_actions()[i].id +
                         " is also " + key_actions()[j].id + "'s; using " + names[i]);
        value[i] = def[i];
        stored[i] = false;
        changed = true;
        break;
      }
    }
  }
}

}  // namespace

// Built once and not altered afterwards, so references to its items stay valid and bind_key can
// tell actions apart by address.
const std::vector<KeyAction>& key_actions() {
  static const std::vector<KeyAction> list = build();
  return list;
}

Key reset_key() { return CarRecovery::resetKey; }
Key camera_key() { return VKT_CarCamera::cycleKey; }

Key key_of(const std::string& id) {
  const int i = index_of(id);
  return i < 0 ? Key::None : *key_actions()[static_cast<std::size_t>(i)].slot;
}
PadButton pad_of(const std::string& id) {
  const int i = index_of(id);
  return i < 0 ? PadButton::None : pads()[static_cast<std::size_t>(i)];
}

std::string reserved_why(Key k) {
  switch (k) {
    case Key::None:
    case Key::Count: return "that is no key";
    case Key::Escape: return "Escape pauses the game";
    case Key::F11: return "F11 switches full screen";
    case Key::F3: return "F3 shows the telemetry";
    case Key::UpArrow:
    case Key::DownArrow:
    case Key::LeftArrow:
    case Key::RightArrow:
    case Key::W:
    case Key::A:
    case Key::S:
    case Key::D: return "the arrows and W, A, S, D drive the car";
    default: return "";
  }
}

// PadButton::None is let through, unlike Key::None above: an action may go without a pad button,
// and bind_pad uses this to clear one.
std::string reserved_why(PadButton b) {
  if (b == PadButton::Start) return "Start pauses the game";
  if (b == PadButton::Count) return "that is no pad button";
  return "";
}

// For display only. The store uses engine::key_name, so captions can be reworded without affecting
// saved bindings.
std::string key_caption(Key k) {
  switch (k) {
    case Key::LeftShift: return "Left Shift";
    case Key::RightShift: return "Right Shift";
    case Key::LeftControl: return "Left Ctrl";
    case Key::RightControl: return "Right Ctrl";
    case Key::LeftAlt: return "Left Alt";
    case Key::RightAlt: return "Right Alt";
    case Key::UpArrow: return "Up";
    case Key::DownArrow: return "Down";
    case Key::LeftArrow: return "Left";
    case Key::RightArrow: return "Right";
    case Key::None: return "-";
    default: break;
  }
  // Relies on the digit keys being consecutive in the enum: Alpha7 is 7 past Alpha0, giving "7".
  if (k >= Key::Alpha0 && k <= Key::Alpha9)
    return std::string(1, static_cast<char>('0' + (static_cast<int>(k) - static_cast<int>(Key::Alpha0))));
  return engine::key_name(k);
}

std::string pad_caption(PadButton b) {
  switch (b) {
    case PadButton::None: return "-";
    case PadButton::LeftShoulder: return "Left shoulder";
    case PadButton::RightShoulder: return "Right shoulder";
    case PadButton::DpadUp: return "D-pad up";
    case PadButton::DpadDown: return "D-pad down";
    case PadButton::DpadLeft: return "D-pad left";
    case PadButton::DpadRight: return "D-pad right";
    case PadButton::LeftStick: return "Left stick click";
    case PadButton::RightStick: return "Right stick click";
    default: return engine::pad_button_name(b);
  }
}

void apply_pad_bindings(engine::Input& input) {
  // Buttons are cleared first because one that an action has given up would otherwise go on
  // pressing its old key.
  for (int b = 1; b < static_cast<int>(PadButton::Count); ++b) input.bind_pad_button(static_cast<PadButton>(b), Key::None);
  input.bind_pad_button(PadButton::Start, Key::Escape);
  const auto& all = key_actions();
  // Reads the key through the slot at this moment, so the mapping goes stale when a key changes
  // until this runs again.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (pads()[i] != PadButton::None) input.bind_pad_button(pads()[i], *all[i].slot);
}

void load_key_bindings(engine::Preferences& prefs) {
  const auto& all = key_actions();
  const std::size_t n = all.size();
  // Everything is gathered in local lists, and the slots are written only after clashes are
  // settled, so the game never reads a half-resolved set.
  std::vector<Key> keys(n), key_def(n);
  std::vector<PadButton> buttons(n), pad_def(n);
  std::vector<bool> key_stored(n, false), pad_stored(n, false);
  std::vector<std::string> key_names(n), pad_names(n);
  for (std::size_t i = 0; i < n; ++i) {
    const KeyAction& a = all[i];
    // The default stays in place unless a usable name is found below; the stored flag separates a
    // player's choice from a default.
    keys[i] = key_def[i] = a.default_key;
    buttons[i] = pad_def[i] = a.default_pad;
    key_names[i] = engine::key_name(a.default_key);
    pad_names[i] = engine::pad_button_name(a.default_pad);

    if (const std::string name = prefs.get_string(key_pref(a)); !name.empty()) {
      const auto k = engine::key_from_name(name);
      if (!k || !reserved_why(*k).empty())
        engine::log_info("Controls: the stored key '" + name + "' for " + a.id + " is not usable; using " +
                         key_names[i]);
      else
        keys[i] = *k, key_stored[i] = true;
    }
    if (const std::string name = prefs.get_string(pad_pref(a)); !name.empty()) {
      const auto b = engine::pad_button_from_name(name);
      if (!b || !reserved_why(*b).empty())
        engine::log_info("Controls: the stored pad button '" + name + "' for " + a.id + " is not usable; using " +
                         pad_names[i]);
      else
        buttons[i] = *b, pad_stored[i] = true;
    }
  }
  // Must wait until all entries are read: with boost and camera swapped, boost on C would seem to
  // clash with camera's default C before camera's stored F is known. Keys and pad buttons are
  // settled independently.
  settle_collisions(keys, key_stored, key_def, Key::None, key_names, "key");
  settle_collisions(buttons, pad_stored, pad_def, PadButton::None, pad_names, "pad button");
  // The store is not corrected here, so a rejected name remains there and is logged again on the
  // next load.
  for (std::size_t i = 0; i < n; ++i) {
    *all[i].slot = keys[i];
    pads()[i] = buttons[i];
  }
  apply_to_running_engine();
}

// An unknown id returns with done false and no message; a reserved key also gives the reason.
BindResult bind_key(engine::Preferences& prefs, const std::string& id, Key key) {
  BindResult r;
  const int i = index_of(id);
  if (i < 0) return r;
  const KeyAction& a = key_actions()[static_cast<std::size_t>(i)];
  if (const std::string why = reserved_why(key); !why.empty()) {
    r.message = key_caption(key) + " can't be bound: " + why + ".";
    return r;
  }
  r.done = true;
  // Kept before anything is written, since the action holding the new key receives this one.
  const Key old = *a.slot;
  if (old == key) {
    r.message = short_label(a) + " stays on " + key_caption(key) + ".";
    return r;
  }
  // With boost on F and camera on C, binding boost to C puts camera on F and sets swapped to
  // "camera". Both are stored: with boost's entry alone, the next load would see C clash with
  // camera's default and return boost to F.
  for (const KeyAction& other : key_actions()) {
    if (&other == &a || *other.slot != key) continue;
    *other.slot = old;
    prefs.set_string(key_pref(other), engine::key_name(old));
    r.swapped = other.id;
    r.message = short_label(a) + " is now on " + key_caption(key) + ". " + short_label(other) + " moved to " +
                key_caption(old) + " (" + key_caption(key) + " was its key).";
  }
  *a.slot = key;
  prefs.set_string(key_pref(a), engine::key_name(key));
  if (r.swapped.empty()) r.message = short_label(a) + " is now on " + key_caption(key) + ".";
  apply_to_running_engine();
  return r;
}

BindResult bind_pad(engine::Preferences& prefs, const std::string& id, PadButton button) {
  BindResult r;
  const int i = index_of(id);
  if (i < 0) return r;
  const KeyAction& a = key_actions()[static_cast<std::size_t>(i)];
  if (const std::string why = reserved_why(button); !why.empty()) {
    r.message = pad_caption(button) + " can't be bound: " + why + ".";
    return r;
  }
  r.done = true;
  const PadButton old = pads()[static_cast<std::size_t>(i)];
  if (old == button) {
    r.message = short_label(a) + " stays on " + pad_caption(button) + ".";
    return r;
  }
  const auto& all = key_actions();
  for (std::size_t j = 0; j < all.size(); ++j) {
    // None is exempt from swapping because several actions may have no button; clearing one must
    // not hand its old button to another.
    if (static_cast<int>(j) == i || button == PadButton::None || pads()[j] != button) continue;
    // The other action may end up with nothing: hazard starts without a button, so giving it B
    // leaves reset on None, and that is stored too.
    pads()[j] = old;
    prefs.set_string(pad_pref(all[j]), engine::pad_button_name(old));
    r.swapped = all[j].id;
    r.message = short_label(a) + " is now on " + pad_caption(button) + ". " + short_label(all[j]) +
                (old == PadButton::None ? std::string(" has no pad button now.")
                                        : " moved to " + pad_caption(old) + ".");
  }
  pads()[static_cast<std::size_t>(i)] = button;
  prefs.set_string(pad_pref(a), engine::pad_button_name(button));
  if (r.swapped.empty()) r.message = short_label(a) + " is now on " + pad_caption(button) + ".";
  apply_to_running_engine();
  return r;
}

bool rebind_key(engine::Preferences& prefs, const std::string& id, Key key) {
  const int i = index_of(id);
  if (i < 0 || !reserved_why(key).empty()) return false;
  // Clashes are ruled out before bind_key is called, so its swap cannot happen here. The action's
  // own entry is skipped, so asking for the key it already has returns true and writes nothing.
  for (const KeyAction& a : key_actions())
    if (a.id != key_actions()[static_cast<std::size_t>(i)].id && *a.slot == key) return false;
  return bind_key(prefs, id, key).done;
}

// Defaults are written as ordinary entries instead of being left absent, so the next load treats
// them as the player's choices.
void reset_key_bindings(engine::Preferences& prefs) {
  const auto& all = key_actions();
  for (std::size_t i = 0; i < all.size(); ++i) {
    *all[i].slot = all[i].default_key;
    pads()[i] = all[i].default_pad;
    prefs.set_string(key_pref(all[i]), engine::key_name(all[i].default_key));
    prefs.set_string(pad_pref(all[i]), engine::pad_button_name(all[i].default_pad));
  }
  apply_to_running_engine();
}

std::string action_key_caption(const std::string& id) {
  const engine::Key k = key_of(id);
  // Key::None would be captioned "-", so it is caught first to give texts an empty string.
  return k == Key::None ? std::string() : key_caption(k);
}
