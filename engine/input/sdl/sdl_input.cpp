/*
 * Turns SDL events into calls on Input. handle() takes one event at a time: key and button changes
 * are forwarded at once, sticks and triggers become held axes or a look rate, and fingers are kept
 * in a map until publish_touches() hands them over. advance_touches() belongs after the frame,
 * since it drops the ended touches the game has just seen. Buttons are counted across controllers,
 * so the merged state that Input sees falls only when the last pad lets go. The Input is held by
 * reference and must outlive this object.
 */
#include "engine/input/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {
constexpr float kStickDeadZone = 0.18f;
constexpr float kTriggerDeadZone = 0.05f;
constexpr float kStickLookRate = 120.0f;  // degrees per second at full right stick
constexpr float kMouseLook = 0.25f;       // degrees per pixel
// A signed 16-bit axis runs from -32768 to 32767, so each side has its own divisor; both ends then
// reach exactly -1 and 1.
float axis_value(Sint16 v) { return v < 0 ? static_cast<float>(v) / 32768.0f : static_cast<float>(v) / 32767.0f; }
}  // namespace

SdlInput::SdlInput(Input& input) : input_(input) {
  // The sink captures this and walks controllers_ at the time of the request, so a pad plugged in
  // later shakes too. SDL wants 16-bit strengths and whole milliseconds: 0.5 becomes 32768 and 1.5
  // seconds becomes 1500.
  input_.set_rumble_sink([this](const Rumble& r) {
    const auto motor = [](float v) { return static_cast<Uint16>(std::lround(clamp01(v) * 65535.0f)); };
    const auto ms = static_cast<Uint32>(std::lround(r.seconds * 1000.0f));
    // A pad without motors answers -1; there is nothing to do about it.
    for (auto& [id, c] : controllers_)
      SDL_GameControllerRumble(static_cast<SDL_GameController*>(c), motor(r.low), motor(r.high), ms);
  });
}

SdlInput::~SdlInput() {
  // The sink goes first: it points at this object and at the controllers closed below, and Input
  // lives on after both.
  input_.set_rumble_sink(nullptr);
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
}

PadButton SdlInput::pad_button_for(int b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RightStick;
    default: return PadButton::None;
  }
}

Key SdlInput::key_for_scancode(int sc) {
  // The three range conversions need engine::Key to list its letters, digits and function keys in
  // SDL's order. SDL_SCANCODE_3 is two past SDL_SCANCODE_1, so it gives Alpha1 + 2 = Alpha3.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<Key>(static_cast<int>(Key::Alpha1) + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
  switch (sc) {
    // SDL places 0 after 9, while Key places Alpha0 before Alpha1, so the digit range above cannot
    // cover it.
    case SDL_SCANCODE_0: return Key::Alpha0;
    case SDL_SCANCODE_SPACE: return Key::Space;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Return;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_TAB: return Key::Tab;
    case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
    case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT: return Key::RightShift;
    case SDL_SCANCODE_LCTRL: return Key::LeftControl;
    case SDL_SCANCODE_RCTRL: return Key::RightControl;
    case SDL_SCANCODE_LALT: return Key::LeftAlt;
    case SDL_SCANCODE_RALT: return Key::RightAlt;
    case SDL_SCANCODE_UP: return Key::UpArrow;
    case SDL_SCANCODE_DOWN: return Key::DownArrow;
    case SDL_SCANCODE_LEFT: return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT: return Key::RightArrow;
    default: return Key::None;
  }
}

// Remembers the key in keyboard_ as well as passing it on; the focus-lost case reads that array to
// know what to release.
void SdlInput::set(Key k, bool down) {
  if (k == Key::None) return;
  keyboard_[static_cast<int>(k)] = down;
  input_.set_key(k, down);
}

void SdlInput::set_pad(PadButton b, bool down) {
  if (b == PadButton::None) return;
  int& n = pad_[static_cast<int>(b)];
  // With two pads holding A the count is 2; one release leaves 1 and the button stays held, the
  // second gives 0 and lets it go. The floor at 0 keeps a surplus release from cancelling a later
  // press.
  n = std::max(0, n + (down ? 1 : -1));
  input_.set_pad_button(b, n > 0);
}

void SdlInput::handle(const void* sdl_event, bool keyboard_to_game, int window_w, int window_h) {
  const auto& ev = *static_cast<const SDL_Event*>(sdl_event);
  switch (ev.type) {
    case SDL_KEYDOWN:
      // Auto-repeat is skipped because the key is already recorded as down.
      if (keyboard_to_game && !ev.key.repeat) set(key_for_scancode(ev.key.keysym.scancode), true);
      break;
    // Not gated by keyboard_to_game: a key pressed before a text field took focus would otherwise
    // stay held in the game.
    case SDL_KEYUP:
      set(key_for_scancode(ev.key.keysym.scancode), false);
      break;
    case SDL_WINDOWEVENT:
      // Keys released while the window was away would otherwise stay down.
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        for (int i = 0; i < static_cast<int>(Key::Count); ++i)
          if (keyboard_[i]) set(static_cast<Key>(i), false);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const std::int64_t f = ev.tfinger.fingerId;
      // SDL gives finger positions as fractions of the window, so x 0.5 in a window 1280 wide is
      // pixel 640.
      const Vec2 pos{ev.tfinger.x * static_cast<float>(window_w), ev.tfinger.y * static_cast<float>(window_h)};
      if (ev.type == SDL_FINGERDOWN) {
        touch_ids_[f] = next_touch_id_++;
        touches_[f] = Touch{touch_ids_[f], pos, Touch::Phase::Began};
      } else if (auto it = touches_.find(f); it != touches_.end()) {
        // A finger that moves in the same frame it landed keeps Began, or the game would miss the
        // start of the touch. Motion or release of a finger not in the map is ignored.
        it->second.position = pos;
        if (ev.type == SDL_FINGERUP) it->second.phase = Touch::Phase::Ended;
        else if (it->second.phase != Touch::Phase::Began) it->second.phase = Touch::Phase::Moved;
      }
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // Here `which` is a device index, but in the removal, axis and button events it is an
      // instance id. The map is therefore keyed by the id asked from the opened joystick.
      if (SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which))
        controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = controllers_.find(ev.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
        controllers_.erase(it);
        // An unplugged pad sends no final centring motion, so its axes, triggers and look rate are
        // cleared by hand; otherwise the last values would go on steering.
        input_.release_axis("Horizontal");
        input_.release_axis("Vertical");
        left_trigger_ = right_trigger_ = 0.0f;
        right_stick_ = {0, 0};
        input_.set_look_rate({0, 0});
        // What the pad held is let go; another pad keeps what it holds itself.
        for (PadButton b : held_by_[ev.cdevice.which]) set_pad(b, false);
        held_by_.erase(ev.cdevice.which);
      }
      break;
    case SDL_CONTROLLERAXISMOTION: {
      const float v = axis_value(ev.caxis.value);
      if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        // Rescaled so the value starts from 0 at the edge of the dead zone and still reaches 1 at
        // full tilt: 0.59 gives (0.59 - 0.18) / 0.82 = 0.5.
        if (std::fabs(v) > kStickDeadZone) input_.hold_axis("Horizontal", (v - sign(v) * kStickDeadZone) / (1.0f - kStickDeadZone));
        else input_.release_axis("Horizontal");
      } else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTX || ev.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY) {
        // Each event carries one axis, so the other is kept in right_stick_ and the rate is
        // rebuilt from both.
        float& r = ev.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTX ? right_stick_.x : right_stick_.y;
        r = std::fabs(v) > kStickDeadZone ? (v - sign(v) * kStickDeadZone) / (1.0f - kStickDeadZone) : 0.0f;
        // Stick up looks up: SDL's Y axis grows downwards.
        input_.set_look_rate(Vec2{right_stick_.x, -right_stick_.y} * kStickLookRate);
      } else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        (ev.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? left_trigger_ : right_trigger_) = v;
        // The triggers oppose each other: right at 1.0 with left at 0.25 holds 0.75, and equal
        // pulls release the axis to the keyboard.
        const float vertical = right_trigger_ - left_trigger_;
        if (std::fabs(vertical) > kTriggerDeadZone) input_.hold_axis("Vertical", vertical);
        else input_.release_axis("Vertical");
      }
      break;
    }
    case SDL_MOUSEMOTION:
      // SDL also makes mouse events out of touches; those are left out so a finger does not turn
      // the camera. Y is negated because it grows downwards: 40 pixels up is 10 degrees of pitch
      // up.
      if (ev.motion.which != SDL_TOUCH_MOUSEID && (ev.motion.state & SDL_BUTTON_RMASK))
        input_.add_look(Vec2{static_cast<float>(ev.motion.xrel), static_cast<float>(-ev.motion.yrel)} * kMouseLook);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
      const PadButton b = pad_button_for(ev.cbutton.button);
      if (b == PadButton::None) break;
      std::vector<PadButton>& held = held_by_[ev.cbutton.which];
      const auto at = std::find(held.begin(), held.end(), b);
      // Only a real change for this pad may reach set_pad(). A repeated press would count the pad
      // twice, and its single release would then leave the button held.
      if (down == (at != held.end())) break;  // already held (or not held) by this pad
      if (down) held.push_back(b);
      else held.erase(at);
      set_pad(b, down);
      break;
    }
    default:
      break;
  }
}

void SdlInput::publish_touches() {
  std::vector<Touch> list;
  list.reserve(touches_.size());
  for (const auto& [f, t] : touches_) list.push_back(t);
  input_.set_touches(std::move(list));
}

// Ended touches are erased, the rest become Stationary until their next motion event, and the
// result is published again so Input no longer lists the dropped ones.
void SdlInput::advance_touches() {
  for (auto it = touches_.begin(); it != touches_.end();) {
    if (it->second.phase == Touch::Phase::Ended) {
      // Must come before the erase below, which invalidates the iterator that supplies the finger
      // id.
      touch_ids_.erase(it->first);
      it = touches_.erase(it);
    } else {
      it->second.phase = Touch::Phase::Stationary;
      ++it;
    }
  }
  // Ids restart at 0 only when no finger is left. If touches 0 and 1 are down and 0 lifts, the
  // next finger is 2, so it cannot clash with the 1 still down.
  if (touches_.empty()) next_touch_id_ = 0;
  publish_touches();
}

}  // namespace engine::sdl
