#pragma once
// InterfacePass: draws the ui/ components with Dear ImGui and turns pointers into clicks.
//
// Drawing, once per frame after the world: Canvas roots by sort_order (then creation order), each
// tree depth first in child order; every active object with a RectPlacement draws its Image (a
// filled rect), TextLabel (text), Button (a rect, then its children), TextInput (an input field) and
// Slider (a slider). Rects are placed against the 1920 x 1080 reference and scaled to the window;
// text scales with the window's height. Then on_interface() of every active component runs, inside
// the same ImGui frame. (3-D text belongs to the world: engine/gl draws it, depth-tested.)
//
// Pointers. The mouse and each finger are pointers. A pointer that goes down on a button (the topmost
// drawn under it) holds it: Button::pressed stays set while any pointer holds it and is over it; going
// up over the same button clicks it. Several fingers hold several buttons at once (the pedals and the
// steering buttons). Inactive objects are neither drawn nor hit. The first pointer also drives
// ImGui's mouse, for the text fields and sliders.
//
// Delivery. Everything found while drawing (clicks, pressed changes, typed text, end of editing,
// slider values) is queued and applied in the next frame's input phase by deliver(), never in the
// middle of drawing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class Engine;
}

namespace engine::ui_imgui {

class InterfacePass {
 public:
  // sdl_window and gl_context are the window's SDL_Window* and SDL_GLContext; the context must be
  // current. Loads DejaVu Sans (regular and bold) from /usr/share/fonts/truetype/dejavu, or ImGui's
  // own font when they are missing.
  InterfacePass(void* sdl_window, void* gl_context);
  ~InterfacePass();
  InterfacePass(const InterfacePass&) = delete;
  InterfacePass& operator=(const InterfacePass&) = delete;

  // Hands one SDL_Event (a const SDL_Event*) to ImGui (keyboard, text, wheel).
  void process_event(const void* sdl_event);

  // Pointer input in window pixels, origin at the top left. id: -1 for the mouse, a finger's id.
  void pointer_down(std::int64_t id, Vec2 pos);
  void pointer_move(std::int64_t id, Vec2 pos);
  void pointer_up(std::int64_t id, Vec2 pos);

  // Builds and draws the interface of e into the current framebuffer (width x height pixels).
  void draw(Engine& e, int width, int height);
  // Applies what the last draw found (the input phase).
  void deliver();

  // ImGui draw commands of the last frame.
  int draw_calls() const { return draw_calls_; }
  // ImGui wants the keyboard (a text field has focus): game keys should not react.
  bool wants_keyboard() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
  int draw_calls_ = 0;
};

}  // namespace engine::ui_imgui
