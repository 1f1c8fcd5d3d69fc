#pragma once
// SdlInput: SDL's keyboard, touch and game-controller events written into engine::Input.
//
//   keyboard     SDL scancodes (the key's place, whatever the layout) to engine::Key
//   touch        each finger becomes an engine::Touch in window pixels, Began -> Moved/Stationary ->
//                Ended (an ended touch is seen for one frame, then dropped)
//   controllers  left stick X holds "Horizontal"; the triggers hold "Vertical" (right positive, left
//                negative); the right stick turns the camera (Input::look). Buttons become
//                engine::PadButton presses (any pad), and each stands for the key Input binds it
//                to (see input.h). Inside a small dead zone the axes are released, so the
//                keyboard drives them again.
//   rumble       Input::rumble() requests go to every open controller that can rumble
//                (SDL_GameControllerRumble); one without motors ignores them.
//   mouse        moved with the right button held, it turns the camera (Input::look); otherwise
//                the window hands it to the interface as a pointer.

#include <cstdint>
#include <map>
#include <vector>

#include "engine/input/input.h"

namespace engine::sdl {

class SdlInput {
 public:
  explicit SdlInput(Input& input);
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // One SDL_Event (a const SDL_Event*). With keyboard_to_game false (a text field has focus) key
  // presses do not reach the game; releases always do. window_w/h scale fingers to pixels.
  void handle(const void* sdl_event, bool keyboard_to_game, int window_w, int window_h);
  // Writes this frame's touches into the Input (before the engine's frame).
  void publish_touches();
  // After the frame: drops ended touches, the others become stationary.
  void advance_touches();

  // SDL scancode to engine::Key; Key::None for keys the game does not name.
  static Key key_for_scancode(int scancode);
  // SDL_GameControllerButton to engine::PadButton; PadButton::None for the others.
  static PadButton pad_button_for(int sdl_button);

 private:
  void set(Key k, bool down);
  void set_pad(PadButton b, bool down);
  Input& input_;
  bool keyboard_[static_cast<int>(Key::Count)] = {};
  // Per button, how many controllers hold it (two pads may hold the same button).
  int pad_[static_cast<int>(PadButton::Count)] = {};
  std::map<int, std::vector<PadButton>> held_by_;  // instance id -> buttons it holds
  std::map<std::int64_t, Touch> touches_;  // by finger id
  std::map<std::int64_t, int> touch_ids_;  // finger id -> small Touch::id
  int next_touch_id_ = 0;
  std::map<int, void*> controllers_;       // instance id -> SDL_GameController*
  float left_trigger_ = 0.0f, right_trigger_ = 0.0f;
  Vec2 right_stick_{0, 0};
};

}  // namespace engine::sdl
