#pragma once
// Building blocks shared by the game's scene builders: flat-shaded boxes and discs, and the
// interface widgets with their placement, each object named as the scenarios address it.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/template.h"
#include "engine/render/material.h"
#include "engine/ui/widgets.h"

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace scene_kit {

// A slider's value shown beside it in its unit ("30 cm", "100 %"), as it moves and as loaded.
class SliderReadout : public engine::Behaviour {
 public:
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::TextLabel> label;
  std::string (*format)(float) = nullptr;
  void show() {
    if (slider && label && format) label->text = format(slider->value());
  }
  void on_enable() override { show(); }
  void on_frame() override { show(); }
};

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

// A box of the given full size centred on its object, with one shared material.
engine::SceneObject& box(const std::string& name, engine::SceneObject* parent, Vec3 position, Vec3 size,
                         std::shared_ptr<engine::Material> m);
// A flat cylinder (a turntable, a lamp) of radius r and height h standing on its origin.
engine::SceneObject& disc(const std::string& name, engine::SceneObject* parent, Vec3 position, float r,
                          float h, std::shared_ptr<engine::Material> m);

// --- interface ---
engine::SceneObject& canvas(const std::string& name, int sort_order = 0);
// A rectangle placed at `anchor` of its parent with a pixel offset and size (1920x1080 reference).
engine::SceneObject& panel(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset,
                           Vec2 size, Vec4 colour);
engine::TextLabel& label(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset,
                         Vec2 size, const std::string& text, float font = 36.0f,
                         engine::TextLabel::Align align = engine::TextLabel::Align::Center);
// A button with a centred caption (a child object "<name>Text"), calling `on_click`.
engine::Button& button(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset,
                       Vec2 size, const std::string& caption, Vec4 colour, std::function<void()> on_click,
                       float font = 34.0f);
engine::Slider& slider(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset,
                       Vec2 size, float lo, float hi, float value);

// Colours of the interface.
inline const Vec4 kPanel{0.07f, 0.08f, 0.11f, 0.82f};
inline const Vec4 kAccent{0.98f, 0.72f, 0.10f, 1.0f};
inline const Vec4 kGo{0.13f, 0.68f, 0.32f, 0.95f};
inline const Vec4 kDanger{0.78f, 0.18f, 0.16f, 0.95f};
inline const Vec4 kNeutral{0.17f, 0.20f, 0.27f, 0.92f};
inline const Vec4 kBlue{0.16f, 0.42f, 0.85f, 0.95f};

}  // namespace scene_kit
