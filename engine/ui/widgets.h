#pragma once
// The interface as data: a Canvas roots a tree of placed widgets; the window layer draws them with
// Dear ImGui in hierarchy order and turns mouse and touch input into clicks, presses, typing and
// dragging. Headless runs and tests use the same state directly (click(), set_text(), ...).
//
// Placement is given against a 1920 x 1080 reference screen and scaled to the window.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

inline constexpr float kReferenceWidth = 1920.0f;
inline constexpr float kReferenceHeight = 1080.0f;

// Marks the root of an interface tree. Higher sort orders draw on top.
class Canvas : public Component {
 public:
  int sort_order = 0;
};

// Where a widget sits in its parent's rectangle (the screen for a Canvas' direct children).
// Anchors are fractions of the parent (0,0 top left .. 1,1 bottom right); position offsets the
// pivot from the anchor point in reference pixels; size is in reference pixels.
class RectPlacement : public Component {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 position{0, 0};
  Vec2 size{100, 100};

  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + w && p.y <= y + h; }
  };
  // The widget's rectangle in reference pixels, from its ancestors' placements:
  // rect_in(frame_for_children(parent)).
  Rect reference_rect() const;
  // Its rectangle within `parent`, the rectangle of the nearest placed ancestor (or the reference
  // screen). A walk down the tree places each widget from its parent's frame with this, instead
  // of climbing back up to the canvas for every widget.
  Rect rect_in(const Rect& parent) const;
  // The rectangle the children of `o` are placed in: o's own placement (enabled or not), the
  // reference screen on a canvas without one or for no object at all, else o's parent's.
  static Rect frame_for_children(const SceneObject* o);
  // Convenience: anchor at one point of the parent with the given pixel offset and size.
  void place(Vec2 anchor, Vec2 offset, Vec2 px_size) {
    anchor_min = anchor_max = anchor;
    pivot = anchor;
    position = offset;
    size = px_size;
  }
  // Stretch over the whole parent.
  void stretch() {
    anchor_min = {0, 0};
    anchor_max = {1, 1};
    pivot = {0.5f, 0.5f};
    position = {0, 0};
    size = {0, 0};
  }
};

class TextLabel : public Component {
 public:
  std::string text;
  float font_size = 36.0f;  // reference pixels
  Vec4 color{1, 1, 1, 1};
  enum class Align { Left, Center, Right } alignment = Align::Center;
  bool bold = false;
};

class Image : public Component {
 public:
  Vec4 color{1, 1, 1, 1};
  float corner_radius = 8.0f;  // reference pixels
  float fill = 1.0f;           // 0..1, horizontal fill (progress bars)
  std::string icon;            // a drawn icon name ("steer", "arrow-up", ...), empty for none
};

class Button : public Component {
 public:
  bool interactable = true;
  // Set while a finger or the mouse holds the button down (the on-screen pedals read it).
  bool pressed = false;
  Vec4 color{0.15f, 0.17f, 0.22f, 0.9f};

  void add_listener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void remove_all_listeners() { listeners_.clear(); }
  // Runs every listener in the order added. Does nothing when not interactable.
  void click();
  std::size_t listener_count() const { return listeners_.size(); }

 private:
  std::vector<std::function<void()>> listeners_;
};

class TextInput : public Component {
 public:
  int character_limit = 0;  // 0: no limit
  std::string placeholder;
  bool focused = false;

  const std::string& text() const { return text_; }
  // Sets the text, cut to the character limit (counted in characters, not bytes).
  void set_text(const std::string& t);
  void add_end_edit_listener(std::function<void(const std::string&)> fn) { end_edit_.push_back(std::move(fn)); }
  // The field lost focus after typing: listeners get the final text.
  void end_edit();

 private:
  std::string text_;
  std::vector<std::function<void(const std::string&)>> end_edit_;
};

class Slider : public Component {
 public:
  float min_value = 0.0f;
  float max_value = 1.0f;
  bool whole_numbers = false;

  float value() const { return value_; }
  // Clamps to the range; listeners run when the value changes.
  void set_value(float v);
  // Sets the value without running listeners (loading stored values).
  void set_value_silently(float v);
  void add_listener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }

 private:
  float clamp_value(float v) const;
  float value_ = 0.0f;
  std::vector<std::function<void(float)>> listeners_;
};

// Line plots of recent values (telemetry): each series keeps its last `capacity` values and is
// drawn oldest to newest across the widget's rectangle, scaled so that lo..hi fills its height
// (values outside are drawn at the edge). A curve, when set, is drawn under the series across the
// full width with a marker at (marker_x, marker_y), both 0..1 of the plot (the torque curve with
// the engine's operating point on it).
class Plot : public Component {
 public:
  struct Series {
    std::string name;
    Vec4 color{1, 1, 1, 1};
    std::vector<float> values;  // a ring: next is the slot the next value goes to
    std::size_t next = 0;
    bool full = false;
    std::size_t size() const { return full ? values.size() : next; }
    // i = 0 is the oldest value kept.
    float at(std::size_t i) const { return values[full ? (next + i) % values.size() : i]; }
    float latest() const { return size() ? values[(next + values.size() - 1) % values.size()] : 0.0f; }
  };
  std::string title;
  std::string unit;  // shown after each series' latest value
  float lo = 0.0f, hi = 1.0f;
  Vec4 background{0.05f, 0.06f, 0.08f, 0.72f};
  std::vector<Series> series;
  std::vector<float> curve;  // values in lo..hi, evenly spaced across the width
  float marker_x = -1.0f, marker_y = 0.0f;  // no marker while marker_x < 0

  // Adds a series with room for `capacity` values. Returns its index.
  std::size_t add_series(std::string name, Vec4 color, std::size_t capacity);
  void push(std::size_t series_index, float value);
  void clear();
};

}  // namespace engine
