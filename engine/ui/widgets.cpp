/*
 * Resolves widget rectangles and passes changes of widget state on to listeners. Placement climbs
 * to the nearest placed ancestor, whose own rectangle is found the same way, so one lookup
 * recurses towards the canvas. Text and slider values are cut or clamped before they are stored.
 */
#include "engine/ui/widgets.h"

#include <cmath>
#include <utility>

#include "engine/core/scene_object.h"

namespace engine {

RectPlacement::Rect RectPlacement::frame_for_children(const SceneObject* o) {
  for (const SceneObject* p = o; p; p = p->parent()) {
    if (auto* pr = p->get_component<RectPlacement>()) return pr->reference_rect();
    if (p->get_component<Canvas>()) break;
  }
  return Rect{0, 0, kReferenceWidth, kReferenceHeight};
}

RectPlacement::Rect RectPlacement::reference_rect() const { return rect_in(frame_for_children(object().parent())); }

RectPlacement::Rect RectPlacement::rect_in(const Rect& parent) const {
  const float ax0 = parent.x + anchor_min.x * parent.w, ay0 = parent.y + anchor_min.y * parent.h;
  const float ax1 = parent.x + anchor_max.x * parent.w, ay1 = parent.y + anchor_max.y * parent.h;
  // Size adds to the span between the anchors. With anchors and pivot at 1,1, position -20,-20 and
  // size 200 x 100 on the full screen, x = 1920 - 20 - 200 = 1700 and y = 1080 - 20 - 100 = 960.
  const float w = (ax1 - ax0) + size.x;
  const float h = (ay1 - ay0) + size.y;
  const float px = ax0 + (ax1 - ax0) * pivot.x + position.x;
  const float py = ay0 + (ay1 - ay0) * pivot.y + position.y;
  return Rect{px - w * pivot.x, py - h * pivot.y, w, h};
}

void Button::click() {
  if (!interactable) return;
  // A listener may add or remove listeners (or destroy the button): run a copy.
  auto copy = listeners_;
  for (auto& fn : copy) fn();
}

namespace {
// Cuts a UTF-8 string after `limit` characters.
std::string cut_utf8(const std::string& s, int limit) {
  if (limit <= 0) return s;
  int count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes count. Limit 2 on "aéb"
    // (4 bytes) cuts at i = 3 and keeps "aé" whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (count == limit) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}
}  // namespace

void TextInput::set_text(const std::string& t) { text_ = cut_utf8(t, character_limit); }

void TextInput::end_edit() {
  auto copy = end_edit_;
  for (auto& fn : copy) fn(text_);
}

float Slider::clamp_value(float v) const {
  const float lo = std::min(min_value, max_value), hi = std::max(min_value, max_value);
  v = clamp(v, lo, hi);
  if (whole_numbers) v = std::round(v);
  return v;
}

void Slider::set_value(float v) {
  v = clamp_value(v);
  // Compared after clamping: a slider at its maximum stays silent when pushed further.
  if (v == value_) return;
  value_ = v;
  auto copy = listeners_;
  for (auto& fn : copy) fn(value_);
}

void Slider::set_value_silently(float v) { value_ = clamp_value(v); }

// data_ is sized from the corrected members, so channels_ and capacity_ must stay declared before
// it.
PlotRing::PlotRing(std::size_t channels, std::size_t capacity)
    : channels_(channels > 0 ? channels : 1), capacity_(capacity > 0 ? capacity : 1), data_(channels_ * capacity_, 0.0f) {}

std::size_t Plot::add_series(std::string name, Vec4 color, std::shared_ptr<const PlotRing> ring, std::size_t channel) {
  Series sr;
  sr.name = std::move(name);
  sr.color = color;
  // Without a ring the series has size 0, so a channel out of range is never used as an index.
  if (ring && channel < ring->channels()) sr.ring = std::move(ring);
  sr.channel = channel;
  series.push_back(std::move(sr));
  return series.size() - 1;
}

}  // namespace engine
