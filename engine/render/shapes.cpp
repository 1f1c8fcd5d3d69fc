/*
 * Builds two meshes in code, each once on the first call, and hands the same shared pointer to
 * every caller afterwards. Faces do not share vertices, since each corner stores its own face's
 * normal; sharing them would allow just one normal per corner and lose the flat shading. The
 * pointer is const but the mesh is not, so a write through it shows for all users.
 */
#include "engine/render/shapes.h"

#include <cmath>

namespace engine {

const std::shared_ptr<Mesh>& unit_box_mesh() {
  static const std::shared_ptr<Mesh> mesh = [] {
    auto m = std::make_shared<Mesh>();
    m->name = "unit box";
    // Six faces of four vertices each, so that every face is flat shaded.
    const Vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& f : n) {
      // u must not be parallel to f, or the cross product below is zero: the two y faces take x,
      // the others y.
      const Vec3 u = std::fabs(f.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
      const Vec3 v = glm::cross(f, u);
      const auto base = static_cast<std::uint32_t>(m->vertices.size());
      const Vec3 c = f * 0.5f;
      m->vertices.push_back(c - u * 0.5f - v * 0.5f);
      m->vertices.push_back(c + u * 0.5f - v * 0.5f);
      m->vertices.push_back(c + u * 0.5f + v * 0.5f);
      m->vertices.push_back(c - u * 0.5f + v * 0.5f);
      for (int i = 0; i < 4; ++i) m->normals.push_back(f);
      // Wind counter-clockwise seen from outside.
      const bool flip = glm::dot(glm::cross(u, v), f) < 0;
      const std::uint32_t tri[6] = {0, 1, 2, 0, 2, 3};
      for (int i = 0; i < 6; ++i) m->indices.push_back(base + (flip ? tri[5 - i] : tri[i]));
    }
    m->recalculate_bounds();
    return m;
  }();
  return mesh;
}

const std::shared_ptr<Mesh>& unit_disc_mesh() {
  static const std::shared_ptr<Mesh> mesh = [] {
    auto m = std::make_shared<Mesh>();
    m->name = "unit disc";
    constexpr int kSides = 48;
    for (int i = 0; i < kSides; ++i) {
      const float a0 = kPi * 2 * i / kSides, a1 = kPi * 2 * (i + 1) / kSides;
      const Vec3 p0{std::cos(a0), 0, std::sin(a0)}, p1{std::cos(a1), 0, std::sin(a1)};
      auto tri = [&](Vec3 a, Vec3 b, Vec3 c) {
        // Normal and winding both follow the order in which the corners are given, so swapping two
        // corners turns both round.
        const Vec3 nn = glm::normalize(glm::cross(b - a, c - a));
        const auto base = static_cast<std::uint32_t>(m->vertices.size());
        for (const Vec3& p : {a, b, c}) {
          m->vertices.push_back(p);
          m->normals.push_back(nn);
        }
        for (std::uint32_t k = 0; k < 3; ++k) m->indices.push_back(base + k);
      };
      const Vec3 top{0, 1, 0};
      tri(top, p1 + top, p0 + top);
      tri(p0, p1, p1 + top);
      tri(p0, p1 + top, p0 + top);
    }
    m->recalculate_bounds();
    return m;
  }();
  return mesh;
}

}  // namespace engine
