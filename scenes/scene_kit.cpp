/*
 * Makes the simple solids and HUD widgets that scenes are put together from. The solids are two
 * shared unit meshes, stretched to size by each object's local scale. The widgets are objects with
 * a RectPlacement plus the component that gives them their look or behaviour. Most widget builders
 * return that component rather than the object, so a caller can go on setting it up and reach the
 * object through it.
 */
#include "scenes/scene_kit.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace scene_kit {

namespace {

// Built on the first call and then shared by every box, so a change to the mesh through one object
// would show in all of them.
std::shared_ptr<engine::Mesh> unit_box() {
  static std::shared_ptr<engine::Mesh> mesh = [] {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "unit box";
    // Six faces of four vertices each, so that every face is flat shaded.
    const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& f : n) {
      // The helper axis must not be parallel to the face normal, or the cross product below would
      // be zero. The top and bottom faces therefore take X, and the four sides take Y.
      const Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
      // u and f are perpendicular unit vectors, so v is one as well and the face comes out 1 by 1.
      // For f = +X, u is +Y and v is +Z.
      const Vec3 v = glm::cross(f, u);
      const auto base = static_cast<std::uint32_t>(m->vertices.size());
      // The face centre lies half a unit out, so the box spans -0.5 to 0.5 on each axis around its
      // origin.
      const Vec3 c = f * 0.5f;
      m->vertices.push_back(c - u * 0.5f - v * 0.5f);
      m->vertices.push_back(c + u * 0.5f - v * 0.5f);
      m->vertices.push_back(c + u * 0.5f + v * 0.5f);
      m->vertices.push_back(c - u * 0.5f + v * 0.5f);
      for (int i = 0; i < 4; ++i) m->normals.push_back(f);
      // Wind counter-clockwise seen from outside.
      const bool flip = glm::dot(glm::cross(u, v), f) < 0;
      const std::uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
      // Indices count from this face's first vertex: the third face starts at base 8. Read
      // backwards, tri gives 3, 2, 0 and 2, 1, 0, the same two triangles wound the other way.
      for (int i = 0; i < 6; ++i) m->indices.push_back(base + (flip ? tri[5 - i] : tri[i]));
    }
    m->recalculate_bounds();
    return m;
  }();
  return mesh;
}

// A 48-sided cylinder of radius 1 standing on its origin from y = 0 to y = 1, with a top and no
// underside. It is built once and shared, like the box.
std::shared_ptr<engine::Mesh> unit_disc() {
  static std::shared_ptr<engine::Mesh> mesh = [] {
    auto m = std::make_shared<engine::Mesh>();
    m->name = "unit disc";
    constexpr int kSides = 48;
    for (int i = 0; i < kSides; ++i) {
      // Each side covers 7.5 degrees. The last one ends at a full turn, which brings it back to
      // the first point and closes the ring.
      const float a0 = engine::kPi * 2 * i / kSides, a1 = engine::kPi * 2 * (i + 1) / kSides;
      const Vec3 p0{std::cos(a0), 0, std::sin(a0)}, p1{std::cos(a1), 0, std::sin(a1)};
      // Each triangle gets three vertices of its own, all with the triangle's normal, so no
      // shading is smoothed across edges. The order of a, b and c decides which way that normal
      // points.
      auto tri = [&](Vec3 a, Vec3 b, Vec3 c) {
        const Vec3 nn = glm::normalize(glm::cross(b - a, c - a));
        const auto base = static_cast<std::uint32_t>(m->vertices.size());
        for (const Vec3& p : {a, b, c}) {
          m->vertices.push_back(p);
          m->normals.push_back(nn);
        }
        for (std::uint32_t k = 0; k < 3; ++k) m->indices.push_back(base + k);
      };
      const Vec3 top{0, 1, 0};
      // p1 comes before p0 so that the cross product points up; swapped, the top would face down.
      tri(top, p1 + top, p0 + top);
      tri(p0, p1, p1 + top);
      tri(p0, p1 + top, p0 + top);
    }
    m->recalculate_bounds();
    return m;
  }();
  return mesh;
}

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

// The mesh is centred and 1 unit wide, so `size` is the full edge length and `position` the
// middle: a box 4 high must sit at y = 2 to stand on y = 0.
engine::SceneObject& box(const std::string& name, engine::SceneObject* parent, Vec3 position, Vec3 size,
                         std::shared_ptr<engine::Material> m) {
  return shape(name, parent, position, size, unit_box(), std::move(m));
}

// Here `position` is the centre of the base, not the middle as for a box, and `r` is a radius: r =
// 3 and h = 0.1 give a disc 6 wide with its top 0.1 above `position`.
engine::SceneObject& disc(const std::string& name, engine::SceneObject* parent, Vec3 position, float r, float h,
                          std::shared_ptr<engine::Material> m) {
  return shape(name, parent, position, {r, h, r}, unit_disc(), std::move(m));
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
  // An empty on_click adds no listener; such a button is left for other code to bind or read, as
  // the pedals and fuel buttons are.
  if (on_click) b.add_listener(std::move(on_click));
  if (!caption.empty()) {
    // The caption is a child named after the button, so "Pause" gets "PauseText". An empty caption
    // makes no child, which leaves the caller free to add its own label.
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
  s.min_value = lo;
  s.max_value = hi;
  s.set_value_silently(value);
  return s;
}

}  // namespace scene_kit
