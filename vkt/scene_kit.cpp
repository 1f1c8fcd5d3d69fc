/*
 * Creates scene objects with their components already attached, so that scene builders can place a
 * solid or a widget in one call. The solids go through shape, which scales a unit mesh to size;
 * the widgets get a RectPlacement under a given parent, with canvas making the parentless root.
 * The returned references do not keep their objects alive, so hold an engine::Ref for later use,
 * as SliderReadout does.
 */
#include "vkt/scene_kit.h"

#include "engine/core/engine.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/shapes.h"

namespace scene_kit {

namespace {

// The mesh is unit-sized, so the local scale is the solid's size; children of the object inherit
// that scale as well.
engine::SceneObject& shape(const std::string& name, engine::SceneObject* parent, Vec3 position, Vec3 scale,
                           std::shared_ptr<engine::Mesh> mesh, std::shared_ptr<engine::Material> m) {
  auto& o = engine::create_object(name, parent);
  o.node().set_local_position(position);
  o.node().set_local_scale(scale);
  o.add_component<engine::MeshHolder>(std::move(mesh));
  o.add_component<engine::Renderer>().set_material(std::move(m));
  return o;
}

}  // namespace

engine::SceneObject& box(const std::string& name, engine::SceneObject* parent, Vec3 position, Vec3 size,
                         std::shared_ptr<engine::Material> m) {
  return shape(name, parent, position, size, engine::unit_box_mesh(), std::move(m));
}

engine::SceneObject& disc(const std::string& name, engine::SceneObject* parent, Vec3 position, float r, float h,
                          std::shared_ptr<engine::Material> m) {
  // The scale takes the radius, not the diameter: r 0.5 and h 0.1 give a disc 1 wide and 0.1 high.
  return shape(name, parent, position, {r, h, r}, engine::unit_disc_mesh(), std::move(m));
}

engine::SceneObject& canvas(const std::string& name, int sort_order) {
  auto& c = engine::create_object(name);
  c.add_component<engine::Canvas>().sort_order = sort_order;
  return c;
}

engine::SceneObject& panel(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset, Vec2 size,
                           Vec4 colour) {
  auto& o = engine::create_object(name, &parent);
  o.add_component<engine::RectPlacement>().place(anchor, offset, size);
  o.add_component<engine::Image>().color = colour;
  return o;
}

engine::TextLabel& label(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset, Vec2 size,
                         const std::string& text, float font, engine::TextLabel::Align align) {
  auto& o = engine::create_object(name, &parent);
  o.add_component<engine::RectPlacement>().place(anchor, offset, size);
  auto& t = o.add_component<engine::TextLabel>();
  t.text = text;
  t.font_size = font;
  t.alignment = align;
  return t;
}

engine::Button& button(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset, Vec2 size,
                       const std::string& caption, Vec4 colour, std::function<void()> on_click, float font) {
  auto& o = engine::create_object(name, &parent);
  o.add_component<engine::RectPlacement>().place(anchor, offset, size);
  auto& img = o.add_component<engine::Image>();
  img.color = colour;
  img.corner_radius = 14.0f;
  auto& b = o.add_component<engine::Button>();
  b.color = colour;
  // An empty std::function throws when called, so none is registered; the caller can still add a
  // listener to the returned button.
  if (on_click) b.add_listener(std::move(on_click));
  if (!caption.empty()) {
    // The caption is centred and as large as the button, so its alignment works across the whole
    // face. A button "Start" gets the child "StartText"; with an empty caption there is no such
    // child to look up.
    auto& t = label(name + "Text", o, {0.5f, 0.5f}, {0, 0}, size, caption, font);
    t.bold = true;
  }
  return b;
}

engine::Slider& slider(const std::string& name, engine::SceneObject& parent, Vec2 anchor, Vec2 offset, Vec2 size,
                       float lo, float hi, float value) {
  auto& o = engine::create_object(name, &parent);
  o.add_component<engine::RectPlacement>().place(anchor, offset, size);
  auto& s = o.add_component<engine::Slider>();
  // The limits go in before the value, so the value is set against the final range and not the
  // slider's default one.
  s.min_value = lo;
  s.max_value = hi;
  s.set_value_silently(value);
  return s;
}

}  // namespace scene_kit
