/*
 * Derives normals and bounds from a mesh's triangles and vertices, and merges transformed copies
 * of other meshes into it.
 */
#include "engine/render/mesh.h"

#include <limits>

namespace engine {

void Mesh::recalculate_normals() {
  normals.assign(vertices.size(), Vec3{0, 0, 0});
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const auto a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // The cross product's length is twice the triangle's area, so summing it unnormalised lets
    // larger triangles weigh more.
    const Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) {
    const float l = glm::length(n);
    // A vertex with no usable triangle has a near-zero sum; it points up instead of dividing by
    // zero.
    n = l > 1e-12f ? n / l : Vec3{0, 1, 0};
  }
  changed();
}

void Mesh::recalculate_bounds() {
  if (vertices.empty()) {
    bounds_ = {};
    return;
  }
  // Starts inside out so that the first vertex sets both corners.
  Vec3 lo{std::numeric_limits<float>::max()}, hi{-std::numeric_limits<float>::max()};
  for (const auto& v : vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  bounds_ = {lo, hi};
}

void Mesh::append(const Mesh& o, const Mat4& m, const Vec4* tint) {
  // Taken before any vertex is added: with 8 vertices present, the other mesh's index 2 becomes
  // 10.
  const auto base = static_cast<std::uint32_t>(vertices.size());
  // The inverse transpose keeps normals perpendicular to their surfaces under non-uniform scale.
  const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
  const bool had_colors = !colors.empty() || base == 0;
  for (std::size_t i = 0; i < o.vertices.size(); ++i) {
    vertices.push_back(Vec3(m * Vec4(o.vertices[i], 1.0f)));
    if (!o.normals.empty()) normals.push_back(glm::normalize(nm * o.normals[i]));
    if (tint)
      colors.push_back(*tint);
    else if (!o.colors.empty())
      colors.push_back(o.colors[i]);
    else if (had_colors && (!colors.empty()))
      colors.push_back(Vec4{1, 1, 1, 1});
    if (!o.uvs.empty()) uvs.push_back(o.uvs[i]);
  }
  for (auto idx : o.indices) indices.push_back(base + idx);
  recalculate_bounds();
  changed();
}

}  // namespace engine
