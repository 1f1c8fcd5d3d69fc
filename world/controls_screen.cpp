#include "world/controls_screen.h"


#include "economy/stored_values.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/time/time.h"
#include "vkt/scene_kit.h"
#include "world/key_bindings.h"

using engine::Key;
using engine::PadButton;
using engine::Vec2;
using engine::Vec4;
namespace kit = scene_kit;

namespace {

constexpr const char* kRumbleKey = "pad.rumble";
constexpr const char* kHint =
    "Click a key or a pad button, then press the new one. Taking another action's key swaps the two.";

const Vec4 kWaiting = kit::kAccent;
const Vec4 kIdle = kit::kNeutral;
const Vec4 kDim{0.62f, 0.66f, 0.74f, 1};
const Vec4 kDark{0.08f, 0.08f, 0.1f, 1};

// The controls that are always the same, as the README lists them.
struct FixedControl {
  const char* what;
  const char* keys;
};
constexpr FixedControl kFixed[] = {
    {"Accelerate / brake, reverse", "Up / Down, W / S  -  triggers"},
    {"Steer", "Left / Right, A / D  -  left stick"},
    {"Turn the orbit camera", "Right mouse drag  -  right stick"},
    {"Pause and resume", "Escape  -  Start"},
    {"Full screen", "F11"},
    {"Telemetry plots", "F3"},
};

engine::TextLabel* caption_of(engine::Button* b) {
  if (!b) return nullptr;
  engine::SceneObject* t = b->object().find_child(std::string(b->object().name()) + "Text");
  return t ? t->get_component<engine::TextLabel>() : nullptr;
}

// Waiting for a press: yellow; the action that just gave up its key in a swap: blue.
void paint(engine::Button* b, const std::string& text, bool waiting, bool swapped = false) {
  if (!b) return;
  b->color = waiting ? kWaiting : swapped ? kit::kBlue : kIdle;
  if (auto* img = b->get_component<engine::Image>()) img->color = b->color;
  if (engine::TextLabel* t = caption_of(b)) {
    t->text = text;
    t->color = waiting ? kDark : Vec4{1, 1, 1, 1};
  }
}

// The action's label without its note ("Boost (while it lasts)" -> "Boost").
std::string label_of(const std::string& id) {
  for (const KeyAction& a : key_actions())
    if (id == a.id) {
      const std::string l = a.label;
      return l.substr(0, l.find(" ("));
    }
  return id;
}

}  // namespace

bool pad_rumble_on() { return stored::code(kRumbleKey, 0, 1, 1) == 1; }

void ControlsScreen::on_enable() {
  capture_id_.clear();
  swapped_id_.clear();
  show();
  say(kHint);
}
void ControlsScreen::on_disable() { capture_id_.clear(); }

void ControlsScreen::Open() {
  if (engine::SceneObject* p = ControlsPanel.get()) p->set_active(true);
}

void ControlsScreen::Close() {
  if (engine::SceneObject* p = ControlsPanel.get()) p->set_active(false);
}

void ControlsScreen::StartCapture(const std::string& id, bool pad) {
  capture_id_ = id;
  swapped_id_.clear();
  capture_pad_ = pad;
  show();
  say(pad ? "Press a pad button for " + label_of(id) + ". Escape or Start cancels."
          : "Press a key for " + label_of(id) + ". Escape cancels.");
}

void ControlsScreen::CancelCapture() {
  if (capture_id_.empty()) return;
  const std::string id = capture_id_;
  capture_id_.clear();
  show();
  say("Cancelled: " + label_of(id) + " keeps " +
      (capture_pad_ ? pad_caption(pad_of(id)) : key_caption(key_of(id))) + ".");
}

void ControlsScreen::ResetControls() {
  capture_id_.clear();
  swapped_id_.clear();
  reset_key_bindings(engine::prefs());
  engine::prefs().set_int(kRumbleKey, 1);
  show();
  say("Every key and pad button is back to its default.");
}

void ControlsScreen::ToggleRumble() {
  engine::prefs().set_int(kRumbleKey, pad_rumble_on() ? 0 : 1);
  show();
  say(pad_rumble_on() ? "The pad shakes on crashes and kerbs." : "The pad stays still.");
}

void ControlsScreen::say(const std::string& text) {
  if (engine::TextLabel* m = ControlsMessage.get()) m->text = text;
}

void ControlsScreen::show() {
  for (const KeyAction& a : key_actions()) {
    const bool waiting = capture_id_ == a.id;
    auto key = Rebind.find(a.id);
    const bool swapped = swapped_id_ == a.id;
    if (key != Rebind.end())
      paint(key->second.get(), waiting && !capture_pad_ ? "PRESS A KEY" : key_caption(*a.slot), waiting && !capture_pad_,
            swapped && !swapped_pad_);
    auto pad = RebindPad.find(a.id);
    if (pad != RebindPad.end())
      paint(pad->second.get(), waiting && capture_pad_ ? "PRESS A BUTTON" : pad_caption(pad_of(a.id)),
            waiting && capture_pad_, swapped && swapped_pad_);
  }
  if (engine::TextLabel* t = caption_of(ControlsRumble.get()))
    t->text = pad_rumble_on() ? "PAD RUMBLE: ON" : "PAD RUMBLE: OFF";
}

void ControlsScreen::on_late_frame() {
  // Late, so that the pause (which reads Escape in its frame) still sees this screen up; not in the
  // frame whose Escape cancelled a capture.
  if (engine::Engine::current().input().key_down(Key::Escape) && capture_id_.empty() &&
      cancelled_frame_ != engine::Time::frame_count())
    Close();
}

void ControlsScreen::on_frame() {
  const engine::Input& in = engine::Engine::current().input();
  // Escape and the pad's Start (which stands for it) cancel a capture, else close the screen
  // (late in the frame, see on_late_frame).
  if (in.key_down(Key::Escape)) {
    if (!capture_id_.empty()) {
      CancelCapture();
      cancelled_frame_ = engine::Time::frame_count();
    }
    return;
  }
  if (capture_id_.empty()) return;
  const std::string id = capture_id_;
  BindResult r;
  bool pressed = false;
  if (capture_pad_) {
    for (int b = 1; b < static_cast<int>(PadButton::Count) && !pressed; ++b)
      if (in.pad_button_down(static_cast<PadButton>(b))) {
        pressed = true;
        r = bind_pad(engine::prefs(), id, static_cast<PadButton>(b));
      }
  } else {
    for (int k = 1; k < static_cast<int>(Key::Count) && !pressed; ++k)
      if (in.keyboard_key_down(static_cast<Key>(k))) {
        pressed = true;
        r = bind_key(engine::prefs(), id, static_cast<Key>(k));
      }
  }
  if (!pressed) return;
  // A refused key keeps the screen waiting for another.
  if (r.done) capture_id_.clear();
  swapped_id_ = r.swapped;
  swapped_pad_ = capture_pad_;
  show();
  say(r.done ? r.message : r.message + " Try another, or Escape to cancel.");
}

ControlsScreen& build_controls_screen() {
  auto& canvas = kit::canvas("ControlsCanvas", 45);
  canvas.add_component<engine::RectPlacement>().stretch();
  // The backdrop dims what is behind and takes every pointer that misses the screen's own
  // controls: a button that does nothing (not interactable halves its colour's alpha).
  auto& panel = kit::panel("ControlsPanel", canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, {0, 0, 0, 1.3f});
  panel.add_component<engine::Button>().interactable = false;
  panel.set_tag("ModalScreen");  // Escape is this screen's while it is up
  auto& screen = panel.add_component<ControlsScreen>();
  screen.ControlsPanel = &panel;
  engine::Ref<ControlsScreen> self(screen);

  auto& box = kit::panel("ControlsBox", panel, {0.5f, 0.5f}, {0, 0}, {1820, 1010}, {0.06f, 0.07f, 0.1f, 0.98f});
  kit::label("ControlsTitle", box, {0, 0}, {40, 22}, {700, 76}, "CONTROLS", 60, engine::TextLabel::Align::Left).bold =
      true;

  // Left: the rebindable actions, one row each: what it does, its key, its pad button.
  constexpr float kTop = 150, kPitch = 62, kRow = 54;
  constexpr float kKeyX = 570, kPadX = 840, kColumn = 260;
  auto head = [&](const char* name, float x, float w, const char* text, engine::TextLabel::Align align) {
    kit::label(name, box, {0, 0}, {x, 104}, {w, 40}, text, 26, align).color = kDim;
  };
  head("ControlsHeadAction", 40, 520, "ACTION", engine::TextLabel::Align::Left);
  head("ControlsHeadKey", kKeyX, kColumn, "KEY", engine::TextLabel::Align::Center);
  head("ControlsHeadPad", kPadX, kColumn, "PAD", engine::TextLabel::Align::Center);
  float y = kTop;
  for (const KeyAction& a : key_actions()) {
    const std::string id = a.id;
    kit::label("ControlsLabel_" + id, box, {0, 0}, {40, y}, {520, kRow}, a.label, 32, engine::TextLabel::Align::Left);
    auto& key = kit::button("Rebind_" + id, box, {0, 0}, {kKeyX, y}, {kColumn, kRow}, "-", kIdle,
                            [self, id] { if (self) self->StartCapture(id, false); }, 30);
    auto& pad = kit::button("RebindPad_" + id, box, {0, 0}, {kPadX, y}, {kColumn, kRow}, "-", kIdle,
                            [self, id] { if (self) self->StartCapture(id, true); }, 26);
    screen.Rebind[id] = &key;
    screen.RebindPad[id] = &pad;
    y += kPitch;
  }

  // Right: what is always the same, the rumble switch, what happened, reset and back.
  // Wide enough that its lines stay one line each on a 4:3 window too (text scales with the
  // height, widths with the width).
  constexpr float kRightX = 1150, kRightW = 630;
  kit::label("ControlsHeadFixed", box, {0, 0}, {kRightX, 104}, {kRightW, 40}, "ALWAYS THE SAME", 26,
             engine::TextLabel::Align::Left)
      .color = kDim;
  y = kTop;
  int n = 0;
  for (const FixedControl& f : kFixed) {
    const std::string i = std::to_string(n++);
    kit::label("ControlsFixed" + i, box, {0, 0}, {kRightX, y}, {kRightW, 36}, f.what, 28,
               engine::TextLabel::Align::Left);
    kit::label("ControlsFixedKeys" + i, box, {0, 0}, {kRightX, y + 34}, {kRightW, 32}, f.keys, 24,
               engine::TextLabel::Align::Left)
        .color = kit::kAccent;
    y += 72;
  }
  auto& rumble = kit::button("ControlsRumble", box, {0, 0}, {kRightX, 598}, {kRightW, 66}, "PAD RUMBLE: ON", kit::kBlue,
                             [self] { if (self) self->ToggleRumble(); }, 30);
  screen.ControlsRumble = &rumble;
  auto& message = kit::label("ControlsMessage", box, {0, 0}, {kRightX, 680}, {kRightW, 160}, kHint, 28,
                             engine::TextLabel::Align::Left);
  message.color = {0.92f, 0.93f, 0.96f, 1};
  screen.ControlsMessage = &message;
  auto& reset = kit::button("ControlsReset", box, {0, 0}, {kRightX, 856}, {340, 90}, "RESET TO DEFAULTS", kit::kDanger,
                            [self] { if (self) self->ResetControls(); }, 26);
  screen.ControlsReset = &reset;
  auto& back = kit::button("ControlsBack", box, {0, 0}, {kRightX + 360, 856}, {kRightW - 360, 90}, "BACK", kit::kGo,
                           [self] { if (self) self->Close(); }, 34);
  screen.ControlsBack = &back;

  panel.set_active(false);
  return screen;
}
