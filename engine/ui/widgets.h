#pragma once
// The interface as data: a Canvas roots a tree of placed widgets; the window layer draws them with
// Dear ImGui in hierarchy order and turns mouse and touch input into clicks, presses, typing and
// dragging. Headless runs and tests use the same state directly (click(), set_text(), ...).
//
// Placement is given against a 1920 x 1080 reference screen and scaled to the window.

#include <cstdint>
#include <functional>
#include <memory>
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

// Recent records of a few float channels, kept in one ring: the newest `capacity` records. A
// producer that samples many channels at once (the telemetry: some twenty a physics step) writes
// one record in one place, instead of pushing a value into each plot's own history; each plot
// series reads its channel of the ring when it is drawn.
//
//   auto ring = std::make_shared<PlotRing>(2, 300);   // 2 channels, the last 300 records
//   float* r = ring->push();  r[0] = a;  r[1] = b;     // fill every channel at once
//   plot.add_series("a", colour, ring, 0);
class PlotRing {
 public:
  // At least one channel and room for at least one record (0 reads as 1).
  PlotRing(std::size_t channels, std::size_t capacity);

  std::size_t channels() const { return channels_; }
  std::size_t capacity() const { return capacity_; }
  // Records kept: those pushed since made or cleared, at most capacity().
  std::size_t size() const { return pushed_ < capacity_ ? static_cast<std::size_t>(pushed_) : capacity_; }
  // Records pushed since made or cleared (it goes on counting past capacity()).
  std::uint64_t pushed() const { return pushed_; }

  // The newest record, channels() values for the caller to fill before it reads the ring again;
  // once the ring is full it takes the oldest record's place (whose values it still holds).
  float* push() {
    float* r = data_.data() + next_ * channels_;
    if (++next_ == capacity_) next_ = 0;  // a wrap, not a division: a record every physics step
    ++pushed_;
    return r;
  }
  // Channel `channel` of record i, i = 0 the oldest kept (i < size(), channel < channels()).
  float at(std::size_t i, std::size_t channel) const {
    std::size_t k = (pushed_ < capacity_ ? 0 : next_) + i;
    if (k >= capacity_) k -= capacity_;
    return data_[k * channels_ + channel];
  }
  // Channel `channel` of the newest record; 0 while the ring is empty.
  float latest(std::size_t channel) const {
    if (pushed_ == 0) return 0.0f;
    return data_[(next_ == 0 ? capacity_ - 1 : next_ - 1) * channels_ + channel];
  }
  void clear() {
    next_ = 0;
    pushed_ = 0;
  }

 private:
  std::size_t channels_, capacity_;
  std::vector<float> data_;  // capacity_ records of channels_ values
  std::size_t next_ = 0;     // the record the next push() fills
  std::uint64_t pushed_ = 0;
};

// Line plots of recent values (telemetry): each series shows one channel of a PlotRing, oldest
// to newest across the widget's rectangle with the ring's capacity filling its width, scaled so
// that lo..hi fills its height (values outside are drawn at the edge). Plots read their rings
// only when drawn, so a producer pays for one record a sample however many plots show it. A
// curve, when set, is drawn under the series across the full width with a marker at (marker_x,
// marker_y), both 0..1 of the plot (the torque curve with the engine's operating point on it).
class Plot : public Component {
 public:
  struct Series {
    std::string name;
    Vec4 color{1, 1, 1, 1};
    std::shared_ptr<const PlotRing> ring;  // shared with the producer and the other plots it feeds
    std::size_t channel = 0;
    // Shown value = stored value × scale: a unit for the whole history at once (the speed plot's
    // km/h or mph), so a change of unit redraws what is kept rather than mixing two units.
    float scale = 1.0f;
    std::size_t size() const { return ring ? ring->size() : 0; }
    std::size_t capacity() const { return ring ? ring->capacity() : 0; }
    // i = 0 is the oldest value kept (i < size()).
    float at(std::size_t i) const { return ring->at(i, channel) * scale; }
    float latest() const { return ring ? ring->latest(channel) * scale : 0.0f; }
  };
  std::string title;
  std::string unit;  // shown after each series' latest value
  float lo = 0.0f, hi = 1.0f;
  Vec4 background{0.05f, 0.06f, 0.08f, 0.72f};
  std::vector<Series> series;
  std::vector<float> curve;  // values in lo..hi, evenly spaced across the width
  float marker_x = -1.0f, marker_y = 0.0f;  // no marker while marker_x < 0

  // Adds a series showing channel `channel` of `ring` (a channel the ring does not have shows
  // nothing). Returns its index.
  std::size_t add_series(std::string name, Vec4 color, std::shared_ptr<const PlotRing> ring, std::size_t channel);
};

}  // namespace engine
