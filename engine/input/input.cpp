#include "engine/input/input.h"

#include <cmath>

namespace engine {

namespace {
struct KeyNameEntry {
  const char* name;
  Key key;
};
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
}  // namespace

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
      prev_(static_cast<std::size_t>(Key::Count), false) {
  define_axis({"Horizontal", {Key::RightArrow, Key::D}, {Key::LeftArrow, Key::A}});
  define_axis({"Vertical", {Key::UpArrow, Key::W}, {Key::DownArrow, Key::S}});
}

void Input::define_axis(AxisDef def) {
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

void Input::hold_axis(const std::string& name, float value) { held_axes_[name] = clamp(value, -1.0f, 1.0f); }
void Input::release_axis(const std::string& name) { held_axes_.erase(name); }

float Input::axis_raw(const std::string& name) const {
  if (auto h = held_axes_.find(name); h != held_axes_.end()) return h->second;
  auto it = axes_.find(name);
  if (it == axes_.end()) return 0.0f;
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
  prev_ = held_;
  held_ = raw_;
  look_ = look_pending_ + look_rate_ * dt;
  look_pending_ = {0, 0};
  for (auto& [name, st] : axes_) {
    const float target = axis_raw(name);
    if (held_axes_.count(name)) {
      st.value = target;
      continue;
    }
    if (target != 0.0f) {
      if (st.def.snap && target * st.value < 0.0f) st.value = 0.0f;
      st.value = move_towards(st.value, target, st.def.sensitivity * dt);
    } else {
      st.value = move_towards(st.value, 0.0f, st.def.gravity * dt);
    }
  }
}

}  // namespace engine
