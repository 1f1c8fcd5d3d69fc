#pragma once
// Where the interface's named widgets sit, for tests of what covers what on a screen. The
// rectangles are in the interface's reference pixels (1920x1080).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

namespace ui_layout {

using Rect = engine::RectPlacement::Rect;

// The rectangle of the one object of that name (active or not); a missing or doubled name, or
// one with no placement, fails the calling test.
inline Rect rect_of(const engine::Engine& e, const std::string& name) {
  const auto all = e.find_all(name, true);
  EXPECT_EQ(all.size(), 1u) << name;
  const auto* placement = all.empty() ? nullptr : all.front()->get_component<engine::RectPlacement>();
  EXPECT_NE(placement, nullptr) << name;
  return placement ? placement->reference_rect() : Rect{};
}

// Overlapping with an area; rectangles that only touch along an edge do not overlap.
inline bool overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace ui_layout
