/*
 * Turns raw key and pad button states into per-frame held, pressed and released queries, and into
 * smoothed axes. Setters only touch the raw arrays; update() copies them into the held state once
 * a frame, keeping the previous copy, and the edge queries compare the two. Held pad buttons are
 * then merged into the held keys, so key queries and axes answer to either device, while a
 * separate keyboard copy stays free of the pad. The name functions translate keys and pad buttons
 * to and from text.
 */
#include "engine/input/input.h"

#include <cmath>
#include <iterator>
#include <utility>

namespace engine {

namespace {
struct KeyNameEntry {
  const char* name;
  Key key;
};
// Order matters: key_name() returns the first entry that matches, so Key::Return is written
// "Return" and Key::UpArrow "UpArrow", while "Enter" and "Up" are accepted on reading only.
const KeyNameEntry kNames[] = {
    {"Space", Key::Space}, {"Return", Key::Return}, {"Enter", Key::Return},
    {"Escape", Key::Escape}, {"Tab", Key::Tab}, {"Backspace", Key::Backspace},
    {"LeftShift", Key::LeftShift}, {"RightShift", Key::RightShift},
    {"LeftControl", Key::LeftControl}, {"RightControl", Key::RightControl},
    {"LeftAlt", Key::LeftAlt}, {"RightAlt", Key::RightAlt},
    {"UpArrow", Key::UpArrow}, {"DownArrow", Key::DownArrow},
    {"LeftArrow", Key::LeftArrow}, {"RightArrow", Key::RightArrow},
    {"Up", Key::UpArrow}, {"Down", Key::DownArrow}, {"Left", Key::LeftArrow}, {"Right", Key::RightArrow},
    {"F1", Key::F1}, {"F2", Key::F2}, {"F3", Key::F3}, {"F4", Key::F4}, {"F5", Key::F5},
    {"F6", Key::F6}, {"F7", Key::F7}, {"F8", Key::F8}, {"F9", Key::F9}, {"F10", Key::F10},
    {"F11", Key::F11}, {"F12", Key::F12},
};

// Indexed by the value of PadButton, so the order must follow the enum; the assert below checks
// the count, not the order.
const char* const kPadNames[] = {"None", "A", "B", "X", "Y", "Back", "Start", "LeftShoulder", "RightShoulder",
                                 "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "LeftStick", "RightStick"};
static_assert(std::size(kPadNames) == static_cast<std::size_t>(PadButton::Count));
}  // namespace

// Exact, case-sensitive match. "None" is a valid name and gives PadButton::None, not nullopt.
std::optional<PadButton> pad_button_from_name(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kPadNames); ++i)
    if (name == kPadNames[i]) return static_cast<PadButton>(i);
  return std::nullopt;
}

std::string pad_button_name(PadButton b) {
  const auto i = static_cast<std::size_t>(b);
  return i < std::size(kPadNames) ? kPadNames[i] : "None";
}

// A single letter matches in either case, and "7" and "Alpha7" both give Key::Alpha0 + 7, which
// relies on letters and digits being consecutive in Key. Table names are case-sensitive.
std::optional<Key> key_from_name(const std::string& name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'A' && c <= 'Z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Alpha0) + (c - '0'));
  }
  if (name.size() == 6 && name.rfind("Alpha", 0) == 0 && name[5] >= '0' && name[5] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[5] - '0'));
  for (const auto& e : kNames)
    if (name == e.name) return e.key;
  return std::nullopt;
}

std::string key_name(Key k) {
  const int i = static_cast<int>(k);
  if (k >= Key::A && k <= Key::Z) return std::string(1, static_cast<char>('A' + (i - static_cast<int>(Key::A))));
  if (k >= Key::Alpha0 && k <= Key::Alpha9)
    return "Alpha" + std::string(1, static_cast<char>('0' + (i - static_cast<int>(Key::Alpha0))));
  for (const auto& e : kNames)
    if (e.key == k) return e.name;
  return "None";
}

Input::Input()
    : raw_(static_cast<std::size_t>(Key::Count), false),
      held_(static_cast<std::size_t>(Key::Count), false),
      prev_(static_cast<std::size_t>(Key::Count), false),
      keyboard_held_(static_cast<std::size_t>(Key::Count), false),
      keyboard_prev_(static_cast<std::size_t>(Key::Count), false),
      pad_raw_(static_cast<std::size_t>(PadButton::Count), false),
      pad_held_(static_cast<std::size_t>(PadButton::Count), false),
      pad_prev_(static_cast<std::size_t>(PadButton::Count), false),
      pad_keys_(static_cast<std::size_t>(PadButton::Count), Key::None) {
  using P = PadButton;
  // LeftStick and RightStick are left out, so they stay at Key::None and press no key.
  const std::pair<P, Key> defaults[] = {
      {P::A, Key::Space},         {P::X, Key::F},          {P::Y, Key::C},
      {P::B, Key::R},             {P::RightShoulder, Key::LeftShift}, {P::LeftShoulder, Key::LeftControl},
      {P::Back, Key::L},          {P::DpadLeft, Key::Q},   {P::DpadRight, Key::E},
      {P::DpadUp, Key::K},        {P::DpadDown, Key::N},   {P::Start, Key::Escape}};
  for (const auto& [b, k] : defaults) pad_keys_[static_cast<std::size_t>(b)] = k;
  define_axis({"Horizontal", {Key::RightArrow, Key::D}, {Key::LeftArrow, Key::A}});
  define_axis({"Vertical", {Key::UpArrow, Key::W}, {Key::DownArrow, Key::S}});
}

void Input::define_axis(AxisDef def) {
  // Copied first, because def is moved from on the next line. Defining an existing name replaces
  // the axis and restarts its value at 0.
  const std::string n = def.name;
  axes_[n] = AxisState{std::move(def), 0.0f};
}

bool Input::key(Key k) const { return held_[static_cast<std::size_t>(k)]; }
bool Input::key_down(Key k) const {
  const auto i = static_cast<std::size_t>(k);
  return held_[i] && !prev_[i];
}
bool Input::key_up(Key k) const {
  const auto i = static_cast<std::size_t>(k);
  return !held_[i] && prev_[i];
}
// Reads the copy taken before pad buttons are merged, so a key pressed through a pad binding does
// not count here.
bool Input::keyboard_key_down(Key k) const {
  const auto i = static_cast<std::size_t>(k);
  return i < keyboard_held_.size() && keyboard_held_[i] && !keyboard_prev_[i];
}
bool Input::any_key() const {
  for (bool b : held_)
    if (b) return true;
  return false;
}

void Input::set_key(Key k, bool down) {
  if (k == Key::None || k == Key::Count) return;
  raw_[static_cast<std::size_t>(k)] = down;
}

void Input::release_all_keys() { std::fill(raw_.begin(), raw_.end(), false); }

bool Input::pad_button(PadButton b) const {
  const auto i = static_cast<std::size_t>(b);
  return i < pad_held_.size() && pad_held_[i];
}
bool Input::pad_button_down(PadButton b) const {
  const auto i = static_cast<std::size_t>(b);
  return i < pad_held_.size() && pad_held_[i] && !pad_prev_[i];
}
void Input::set_pad_button(PadButton b, bool down) {
  if (b == PadButton::None || b == PadButton::Count) return;
  pad_raw_[static_cast<std::size_t>(b)] = down;
}
void Input::release_all_pad_buttons() { std::fill(pad_raw_.begin(), pad_raw_.end(), false); }
// Key::None is accepted and unbinds the button. A new binding shows in key() from the next
// update().
void Input::bind_pad_button(PadButton b, Key k) {
  if (b == PadButton::None || b == PadButton::Count || k == Key::Count) return;
  pad_keys_[static_cast<std::size_t>(b)] = k;
}

void Input::rumble(const Rumble& r) {
  // Counted even when no sink is set.
  ++rumble_requests_;
  if (!rumble_sink_) return;
  Rumble c{clamp01(r.low), clamp01(r.high), clamp(r.seconds, 0.0f, 5.0f)};
  // NaN is no strength and no time.
  if (!(c.low >= 0.0f)) c.low = 0.0f;
  if (!(c.high >= 0.0f)) c.high = 0.0f;
  if (!(c.seconds >= 0.0f)) c.seconds = 0.0f;
  rumble_sink_(c);
}

void Input::hold_axis(const std::string& name, float value) { held_axes_[name] = clamp(value, -1.0f, 1.0f); }
void Input::release_axis(const std::string& name) { held_axes_.erase(name); }

float Input::axis_raw(const std::string& name) const {
  // A held value overrides the keys until release_axis().
  if (auto h = held_axes_.find(name); h != held_axes_.end()) return h->second;
  auto it = axes_.find(name);
  if (it == axes_.end()) return 0.0f;
  // Each side counts once however many of its keys are down: Right and D give 1, Right and A give
  // 0.
  float v = 0.0f;
  for (Key k : it->second.def.positive)
    if (key(k)) { v += 1.0f; break; }
  for (Key k : it->second.def.negative)
    if (key(k)) { v -= 1.0f; break; }
  return v;
}

float Input::axis(const std::string& name) const {
  if (auto h = held_axes_.find(name); h != held_axes_.end()) return h->second;
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second.value;
}

void Input::update(float dt) {
  // The previous state must be saved before the new one overwrites it, or key_down() and key_up()
  // would never fire. raw_ itself never receives pad keys, so letting go of a button frees its key
  // unless the keyboard holds it too.
  prev_ = held_;
  held_ = raw_;
  keyboard_prev_ = keyboard_held_;
  keyboard_held_ = raw_;
  pad_prev_ = pad_held_;
  pad_held_ = pad_raw_;
  // A held pad button holds the key it stands for.
  for (std::size_t b = 0; b < pad_held_.size(); ++b)
    if (pad_held_[b] && pad_keys_[b] != Key::None) held_[static_cast<std::size_t>(pad_keys_[b])] = true;
  // Pending look is used up by one update; the rate is scaled by dt.
  look_ = look_pending_ + look_rate_ * dt;
  look_pending_ = {0, 0};
  for (auto& [name, st] : axes_) {
    // Reads held_, so it must come after the pad merge.
    const float target = axis_raw(name);
    if (held_axes_.count(name)) {
      st.value = target;
      continue;
    }
    if (target != 0.0f) {
      // With snap, a reversal starts from rest: at -0.6 with target 1 the value drops to 0 before
      // moving up. Without it, the value travels back through the -0.6 first.
      if (st.def.snap && target * st.value < 0.0f) st.value = 0.0f;
      st.value = move_towards(st.value, target, st.def.sensitivity * dt);
    } else {
      st.value = move_towards(st.value, 0.0f, st.def.gravity * dt);
    }
  }
}

}  // namespace engine
