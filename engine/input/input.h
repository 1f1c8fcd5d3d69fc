#pragma once
// Input as game code reads it: keys (held, pressed this frame, released this frame), named axes
// with smoothing, pad buttons, touches and device tilt. Backends (SDL, the scenario runner) write
// raw state at any time; update() at the input phase of each frame turns it into this frame's view.
//
// Pad buttons are read on their own (pad_button_down, for a screen that waits for one) and each
// may also stand for a key (bind_pad_button): while the button is held the key reads as held, so
// game code that reads keys is driven by a pad without knowing of it. The bindings start as
//   A Space, X F, Y C, B R, RightShoulder LeftShift, LeftShoulder LeftControl, Back L,
//   DpadLeft Q, DpadRight E, DpadUp K, DpadDown N, Start Escape
// and the game replaces them when the player rebinds. A binding changed while its button is held
// takes effect at the next update (the old key is released, the new one held).
//
// Rumble: game code asks for a shake with rumble(); the backend that owns the pads installs the
// sink that makes it happen (SDL: every open controller that can rumble). Without a sink the
// request is counted and dropped, so tests install a recording sink of their own.
//
// Axes move towards their keys' target at `sensitivity` units per second and fall back at
// `gravity` units per second; with `snap`, pressing the opposite way starts from 0. The default
// axes are "Horizontal" (Left/Right arrows, A/D) and "Vertical" (Up/Down arrows, W/S).

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {

enum class Key {
  None,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// "Space", "LeftShift", "W", "Alpha1", "UpArrow", ... (also "Up"/"Down"/"Left"/"Right" and "1".."9").
std::optional<Key> key_from_name(const std::string& name);
std::string key_name(Key k);

// A game controller's buttons, by their place on an Xbox-style layout (A is the bottom face button).
enum class PadButton {
  None,
  A, B, X, Y,
  Back, Start,
  LeftShoulder, RightShoulder,
  DpadUp, DpadDown, DpadLeft, DpadRight,
  LeftStick, RightStick,  // the sticks pressed in
  Count
};
// "A", "Back", "RightShoulder", "DpadDown", "LeftStick", ... and "None".
std::optional<PadButton> pad_button_from_name(const std::string& name);
std::string pad_button_name(PadButton b);

// One shake of the pads: the two motors' strengths (0..1; low is the heavy motor, high the light
// buzzing one) for `seconds`. A new request replaces the one running.
struct Rumble {
  float low = 0.0f;
  float high = 0.0f;
  float seconds = 0.0f;
};

struct AxisDef {
  std::string name;
  std::vector<Key> positive, negative;
  float gravity = 3.0f;
  float sensitivity = 3.0f;
  bool snap = true;
};

struct Touch {
  int id = 0;
  Vec2 position{0, 0};  // pixels, origin at the top left of the window
  enum class Phase { Began, Moved, Stationary, Ended } phase = Phase::Began;
};

class Input {
 public:
  Input();

  // --- game code ---
  bool key(Key k) const;       // held
  bool key_down(Key k) const;  // went down this frame
  bool key_up(Key k) const;    // went up this frame
  bool any_key() const;
  // Went down this frame on the keyboard itself, not through a pad button that stands for it.
  bool keyboard_key_down(Key k) const;
  float axis(const std::string& name) const;      // smoothed, -1..1; 0 for an unknown axis
  float axis_raw(const std::string& name) const;  // -1, 0 or 1 from the keys (or the override)
  const std::vector<Touch>& touches() const { return touches_; }
  Vec3 acceleration() const { return acceleration_; }  // in g, device axes
  // This frame's camera turn in degrees (x: yaw to the right, y: pitch up): the mouse moved with
  // its right button held, plus the right stick's rate over the frame.
  Vec2 look() const { return look_; }
  bool has_accelerometer() const { return has_accelerometer_; }
  bool pad_button(PadButton b) const;       // held
  bool pad_button_down(PadButton b) const;  // went down this frame
  // The key a pad button stands for (Key::None: none).
  Key pad_binding(PadButton b) const { return pad_keys_[static_cast<std::size_t>(b)]; }
  void bind_pad_button(PadButton b, Key k);
  // Asks the pads to shake (strengths clamped to 0..1, seconds to 0..5).
  void rumble(const Rumble& r);
  int rumble_requests() const { return rumble_requests_; }  // since the start, sink or not

  // --- backends ---
  void set_key(Key k, bool down);
  void release_all_keys();
  // A pad button held or let go (any pad: the backend merges them).
  void set_pad_button(PadButton b, bool down);
  void release_all_pad_buttons();
  // Where rumble() requests go; empty to drop them.
  void set_rumble_sink(std::function<void(const Rumble&)> sink) { rumble_sink_ = std::move(sink); }
  // Holds an axis at a value until released (the scenario runner's "hold").
  void hold_axis(const std::string& name, float value);
  void release_axis(const std::string& name);
  void set_touches(std::vector<Touch> t) { touches_ = std::move(t); }
  void set_acceleration(const Vec3& a, bool has_sensor) {
    acceleration_ = a;
    has_accelerometer_ = has_sensor;
  }
  void define_axis(AxisDef def);
  // A one-off camera turn, degrees (the mouse), added to the next frame's look().
  void add_look(const Vec2& degrees) { look_pending_ += degrees; }
  // A held camera turn rate, degrees per second (a stick); zero to stop.
  void set_look_rate(const Vec2& degrees_per_second) { look_rate_ = degrees_per_second; }

  // Called by the engine at the input phase of each frame.
  void update(float unscaled_dt);

 private:
  std::vector<bool> raw_, held_, prev_;
  std::vector<bool> keyboard_held_, keyboard_prev_;
  std::vector<bool> pad_raw_, pad_held_, pad_prev_;
  std::vector<Key> pad_keys_;  // by PadButton
  std::function<void(const Rumble&)> rumble_sink_;
  int rumble_requests_ = 0;
  struct AxisState {
    AxisDef def;
    float value = 0.0f;
  };
  std::map<std::string, AxisState> axes_;
  std::map<std::string, float> held_axes_;
  std::vector<Touch> touches_;
  Vec3 acceleration_{0, -1, 0};
  bool has_accelerometer_ = false;
  Vec2 look_{0, 0}, look_pending_{0, 0}, look_rate_{0, 0};
};

}  // namespace engine
