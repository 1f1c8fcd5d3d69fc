#pragma once
// Input as game code reads it: keys (held, pressed this frame, released this frame), named axes
// with smoothing, touches and device tilt. Backends (SDL, the scenario runner) write raw state at
// any time; update() at the input phase of each frame turns it into this frame's view.
//
// Axes move towards their keys' target at `sensitivity` units per second and fall back at
// `gravity` units per second; with `snap`, pressing the opposite way starts from 0. The default
// axes are "Horizontal" (Left/Right arrows, A/D) and "Vertical" (Up/Down arrows, W/S).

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
  float axis(const std::string& name) const;      // smoothed, -1..1; 0 for an unknown axis
  float axis_raw(const std::string& name) const;  // -1, 0 or 1 from the keys (or the override)
  const std::vector<Touch>& touches() const { return touches_; }
  Vec3 acceleration() const { return acceleration_; }  // in g, device axes
  // This frame's camera turn in degrees (x: yaw to the right, y: pitch up): the mouse moved with
  // its right button held, plus the right stick's rate over the frame.
  Vec2 look() const { return look_; }
  bool has_accelerometer() const { return has_accelerometer_; }

  // --- backends ---
  void set_key(Key k, bool down);
  void release_all_keys();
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
