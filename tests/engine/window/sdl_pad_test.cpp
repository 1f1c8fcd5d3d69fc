// SDL's controller button events into the engine's input: two pads holding the same button keep
// it down until both let go, and a repeated down from one pad counts once. No pad is needed: the
// events are made by hand.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/input.h"
#include "engine/input/sdl/sdl_input.h"

namespace {
using engine::PadButton;

void button(engine::sdl::SdlInput& sdl, int pad, int b, bool down) {
  SDL_Event ev{};
  ev.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  ev.cbutton.which = pad;
  ev.cbutton.button = static_cast<Uint8>(b);
  sdl.handle(&ev, true, 1280, 720);
}

TEST(SdlPads, TwoPadsHoldAButtonUntilBothLetGo) {
  engine::Input in;
  engine::sdl::SdlInput sdl(in);
  button(sdl, 1, SDL_CONTROLLER_BUTTON_X, true);
  button(sdl, 1, SDL_CONTROLLER_BUTTON_X, true);  // a repeat from the same pad
  button(sdl, 2, SDL_CONTROLLER_BUTTON_X, true);
  button(sdl, 1, SDL_CONTROLLER_BUTTON_X, false);
  in.update(0.016f);
  EXPECT_TRUE(in.pad_button(PadButton::X)) << "pad 2 still holds it";
  EXPECT_TRUE(in.key(engine::Key::F)) << "X stands for F";
  button(sdl, 2, SDL_CONTROLLER_BUTTON_X, false);
  in.update(0.016f);
  EXPECT_FALSE(in.pad_button(PadButton::X));
  EXPECT_FALSE(in.key(engine::Key::F));

  EXPECT_EQ(engine::sdl::SdlInput::pad_button_for(SDL_CONTROLLER_BUTTON_RIGHTSTICK), PadButton::RightStick);
  EXPECT_EQ(engine::sdl::SdlInput::pad_button_for(SDL_CONTROLLER_BUTTON_GUIDE), PadButton::None);
}

}  // namespace
