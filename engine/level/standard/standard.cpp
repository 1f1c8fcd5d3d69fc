/*
 * Readers for the engine's own entry types: static shapes, roads, cameras, lights, sky, triggers,
 * text and plain objects. Each reader pulls its fields through Entry's checked getters, adds the
 * tests that span several fields, and returns a lambda that later fills the entry's object. The
 * lambdas capture by value, since they run in Level::build long after the reader has returned.
 * Shapes and roads go either into the build's shared StaticGeometry or onto objects of their own,
 * depending on "merge" and on whether the object stays active. register_standard_types ties the
 * type names to the readers and has to run on a registry before levels are read with it.
 */
#include "engine/level/standard/standard.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/level/standard/static_geometry.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/shapes.h"

namespace engine::level {

namespace {

constexpr float kMaxSize = 10000.0f;  // metres, any extent of one piece

struct Pose {
  Vec3 position{0, 0, 0};
  // The scalar part comes first, so this is the identity rotation.
  Quat rotation{1, 0, 0, 0};
};

// "position" ([x, y, z] m) and either "rotation" ([x, y, z] degrees, as the engine's euler()) or
// "yaw" (degrees about the up axis).
Pose read_pose(Entry& e, bool position_required) {
  // When both keys are given, only "rotation" is read. The unread "yaw" causes no second message,
  // because Level::check looks for unknown fields only on entries without problems.
  Pose p;
  p.position = position_required ? e.vec3("position") : e.vec3("position", Vec3{0, 0, 0});
  if (e.has("rotation") && e.has("yaw")) e.error("give \"rotation\" or \"yaw\", not both");
  if (e.has("rotation")) p.rotation = euler(e.vec3("rotation", 3600.0f));
  else p.rotation = euler(0, static_cast<float>(e.number("yaw", -3600, 3600, 0)), 0);
  return p;
}

// Sets the local transform, so the coordinates in a level file are relative to the "parent"
// entry's object.
void place(SceneObject& o, const Pose& p) {
  o.node().set_local_position(p.position);
  o.node().set_local_rotation(p.rotation);
}

Vec3 positive_size(Entry& e, const char* key) {
  const Vec3 s = e.vec3(key, kMaxSize);
  // vec3 accepts -limit..limit, so zero and negative sizes get past it and are caught here. The
  // ok() test keeps a fallback value, returned after an earlier problem, from causing a second and
  // misleading message.
  if (e.ok() && (s.x <= 0 || s.y <= 0 || s.z <= 0)) e.error(std::string("\"") + key + "\" must be above 0 on every axis");
  return s;
}

// What every piece of static geometry reads: its material, whether it collides, whether it is
// merged into its chunk, and whether it casts shadows.
struct Surface {
  std::shared_ptr<Material> material;
  bool solid = false, merge = true, shadows = true;
};

// The caller picks the default for "solid": read_building passes true, and the other readers in
// this file pass false.
Surface read_surface(Entry& e, bool solid_default) {
  Surface s;
  s.material = e.material("material");
  s.solid = e.flag("solid", solid_default);
  s.merge = e.flag("merge", true);
  s.shadows = e.flag("shadows", true);
  return s;
}

// A unit mesh scaled and placed: merged into its chunk, or on the entry's own object (scaled, with
// a box collider of the unit size when solid, so the node's scale sizes it).
void shape(Build& b, SceneObject& self, const Pose& pose, Vec3 scale, const std::shared_ptr<Mesh>& unit,
           const Surface& s, bool disc) {
  // Must come before local_to_world() below, which needs the final pose. The ancestors are already
  // placed, as Level::build runs a parent's step before its children's.
  place(self, pose);
  if (s.merge && b.stays_active(self)) {
    // The scale goes into the matrix and not onto the node, so a merged piece leaves its object
    // unscaled, while the unmerged path below does scale the node and with it the entry's
    // children.
    const Mat4 world = self.node().local_to_world() * glm::scale(Mat4(1.0f), scale);
    b.shared<StaticGeometry>().add(*unit, world, s.material, s.solid, s.shadows);
    return;
  }
  self.node().set_local_scale(scale);
  self.add_component<MeshHolder>(unit);
  auto& r = self.add_component<Renderer>();
  r.set_material(s.material);
  r.cast_shadows = s.shadows;
  if (!s.solid) return;
  if (disc) {
    // The cylinder's mesh as a static triangle mesh.
    self.add_component<MeshCollider>().set_mesh(*unit);
  } else {
    self.add_component<BoxCollider>(Vec3{1, 1, 1});
  }
}

// After a problem the captured values may be mere fallbacks. That does no harm, because
// Level::build runs no step of a level that has errors.
BuildStep read_box(Entry& e) {
  const Pose pose = read_pose(e, true);
  const Vec3 size = positive_size(e, "size");
  const Surface s = read_surface(e, false);
  return [=](Build& b, SceneObject& self) { shape(b, self, pose, size, unit_box_mesh(), s, false); };
}

// A cylinder standing on its position.
BuildStep read_disc(Entry& e) {
  const Pose pose = read_pose(e, true);
  const float r = static_cast<float>(e.number("radius", 0.001, kMaxSize));
  const float h = static_cast<float>(e.number("height", 0.001, kMaxSize));
  const Surface s = read_surface(e, false);
  // The radius itself is the scale on x and z, not the diameter, and the pose is used as given:
  // unlike in read_building, the position is not raised by half the height.
  return [=](Build& b, SceneObject& self) { shape(b, self, pose, {r, h, r}, unit_disc_mesh(), s, true); };
}

// A slab on the ground between two corners seen from above: pavements, forecourts, lots.
BuildStep read_lot(Entry& e) {
  const Vec2 lo = e.vec2("min"), hi = e.vec2("max");
  const float base = static_cast<float>(e.number("base", -kMaxSize, kMaxSize, 0.0));
  // Here "height" is the level of the top face and not a thickness: base 0.1 with height 0.16
  // gives a slab 0.06 m thick. Both may be negative as long as the top lies above the base.
  const float top = static_cast<float>(e.number("height", -kMaxSize, kMaxSize, 0.16));
  if (e.ok() && (hi.x <= lo.x || hi.y <= lo.y)) e.error("\"max\" must lie above \"min\" on both axes");
  if (e.ok() && top <= base) e.error("\"height\" must lie above \"base\"");
  const Surface s = read_surface(e, false);
  Pose pose;
  // The unit box is placed by its centre. Corners [0, 0] and [10, 4] with the default base and
  // height give the centre (5, 0.08, 2) and the size (10, 0.16, 4); the y of each corner is the
  // world's z.
  pose.position = {(lo.x + hi.x) * 0.5f, (base + top) * 0.5f, (lo.y + hi.y) * 0.5f};
  const Vec3 size{hi.x - lo.x, top - base, hi.y - lo.y};
  return [=](Build& b, SceneObject& self) { shape(b, self, pose, size, unit_box_mesh(), s, false); };
}

// A block standing on the ground at "at" ([x, z]); solid unless told otherwise.
BuildStep read_building(Entry& e) {
  const Vec2 at = e.vec2("at");
  const Vec2 footprint = e.vec2("footprint", kMaxSize);
  const float h = static_cast<float>(e.number("height", 0.01, kMaxSize));
  const float base = static_cast<float>(e.number("base", -kMaxSize, kMaxSize, 0.0));
  const float yaw = static_cast<float>(e.number("yaw", -3600, 3600, 0));
  if (e.ok() && (footprint.x <= 0 || footprint.y <= 0)) e.error("\"footprint\" must be above 0 on both axes");
  const Surface s = read_surface(e, true);
  Pose pose;
  // Raised by half the height so that the block stands on its base: base 2 and height 10 put the
  // centre at 7 and the top at 12.
  pose.position = {at.x, base + h * 0.5f, at.y};
  pose.rotation = euler(0, yaw, 0);
  const Vec3 size{footprint.x, h, footprint.y};
  return [=](Build& b, SceneObject& self) { shape(b, self, pose, size, unit_box_mesh(), s, false); };
}

// --- roads ---

// A flat band along a polyline between lateral offsets a..b (metres, + to the right of the travel
// direction), `lift` above the points, cut into pieces no longer than `piece`. Corners are
// mitred (the mitre at most four times the half-width).
void band(const std::vector<Vec3>& pts, float a, float b, float lift, float piece,
          const std::function<void(const Mesh&)>& out) {
  // Needs at least two points: with none, n - 1 would wrap round to a huge size. read_road asks
  // for two when it reads the field.
  const std::size_t n = pts.size();
  std::vector<Vec3> dir(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    Vec3 d = pts[i + 1] - pts[i];
    // Directions are taken flat, so slopes do not tilt or narrow the band; the heights come back
    // through pts when the corners are computed.
    d.y = 0;
    // Two points on top of each other have no direction, and normalising a zero vector would give
    // NaN, so +z stands in.
    dir[i] = glm::length(d) > 1e-6f ? glm::normalize(d) : Vec3{0, 0, 1};
  }
  auto right_of = [](Vec3 d) { return Vec3{d.z, 0, -d.x}; };
  std::vector<Vec3> side(n);
  std::vector<float> scale(n, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    // The sideways directions of the segments before and after point i. At either end both indices
    // give the same segment, which makes the end square with a scale of 1.
    const Vec3 r0 = right_of(dir[i == 0 ? 0 : i - 1]), r1 = right_of(dir[std::min(i, n - 2)]);
    Vec3 m = r0 + r1;
    // Where the road turns straight back on itself the two directions cancel out, and the next
    // segment's own side is used.
    m = glm::length(m) > 1e-6f ? glm::normalize(m) : r1;
    side[i] = m;
    // Moving the corner out by 1/cos of half the turn keeps the band at full width along both
    // segments. Travelling +z and then +x gives a dot product of 0.707 and a scale of 1.414, so an
    // offset of 4 m becomes 5.66 m at the corner. The 0.25 floor is what limits the scale to 4 on
    // very sharp turns.
    scale[i] = std::min(4.0f, 1.0f / std::max(0.25f, glm::dot(m, r1)));
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Vec3 up{0, lift, 0};
    const Vec3 la = pts[i] + side[i] * (a * scale[i]) + up, lb = pts[i] + side[i] * (b * scale[i]) + up;
    const Vec3 ra = pts[i + 1] + side[i + 1] * (a * scale[i + 1]) + up,
               rb = pts[i + 1] + side[i + 1] * (b * scale[i + 1]) + up;
    Vec3 flat = pts[i + 1] - pts[i];
    flat.y = 0;
    // Rounded up, so a 45 m segment with a piece of 20 m becomes three cuts of 15 m. The max gives
    // a segment without flat length one cut, where zero would leave it out.
    const int cuts = std::max(1, static_cast<int>(std::ceil(glm::length(flat) / piece)));
    for (int k = 0; k < cuts; ++k) {
      // The end of one cut is computed from the same fraction as the start of the next, so
      // neighbouring pieces meet without a gap.
      const float t0 = static_cast<float>(k) / cuts, t1 = static_cast<float>(k + 1) / cuts;
      Mesh m;
      m.vertices = {glm::mix(la, ra, t0), glm::mix(lb, rb, t0), glm::mix(lb, rb, t1), glm::mix(la, ra, t1)};
      // The cross product of the forward edge and the edge across. It points up in the usual case
      // and decides both the normal and the winding below; a piece without area falls back to
      // straight up.
      const Vec3 nrm = glm::cross(m.vertices[3] - m.vertices[0], m.vertices[1] - m.vertices[0]);
      const Vec3 nn = glm::length(nrm) > 1e-9f ? glm::normalize(nrm) : Vec3{0, 1, 0};
      m.normals.assign(4, nn.y < 0 ? -nn : nn);
      // Counter-clockwise seen from above.
      if (glm::dot(nrm, Vec3{0, 1, 0}) >= 0) m.indices = {0, 3, 1, 1, 3, 2};
      else m.indices = {0, 1, 3, 1, 2, 3};
      out(m);
    }
  }
}

// Dashes along the centre line: `dash` long, one every `period` metres from `start` (the first
// dash's centre, metres from the first point) while the centre is on the road.
void dashes(const std::vector<Vec3>& pts, float width, float dash, float period, float start, float lift,
            const std::function<void(const Mesh&)>& out) {
  float at = 0;  // distance along the road at pts[i]
  // Carried over from segment to segment, so the rhythm does not restart at corners. With a period
  // of 8 and a start of 0, a 20 m segment gets dashes at 0, 8 and 16, and the next one begins with
  // a dash 4 m in, at 24.
  float next = start;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    Vec3 seg = pts[i + 1] - pts[i];
    seg.y = 0;
    const float len = glm::length(seg);
    if (len < 1e-6f) continue;
    const Vec3 d = seg / len, r{d.z, 0, -d.x};
    // The period must be above 0 or this loop would not end. read_road passes dash + gap, with the
    // dash at least 0.1.
    while (next < at + len) {
      const float t = (next - at) / len;
      const Vec3 c = glm::mix(pts[i], pts[i + 1], t) + Vec3{0, lift, 0};
      Mesh m;
      // A dash is laid out straight along the segment that holds its centre, so near a corner its
      // end runs on past the bend and does not follow it.
      const Vec3 h = d * (dash * 0.5f), w = r * (width * 0.5f);
      m.vertices = {c - h - w, c - h + w, c + h + w, c + h - w};
      m.normals.assign(4, Vec3{0, 1, 0});
      m.indices = {0, 3, 1, 1, 3, 2};
      if (glm::cross(m.vertices[3] - m.vertices[0], m.vertices[1] - m.vertices[0]).y < 0) m.indices = {0, 1, 3, 1, 2, 3};
      out(m);
      next += period;
    }
    at += len;
  }
}

BuildStep read_road(Entry& e) {
  const std::vector<Vec3> pts = e.points("points", 2);
  const float width = static_cast<float>(e.number("width", 0.05, 200));
  const float y = static_cast<float>(e.number("y", -kMaxSize, kMaxSize, 0.02));
  const Surface s = read_surface(e, false);
  // Optional centre dashes and edge lines.
  const bool marked = e.has("marking");
  std::shared_ptr<Material> marking = marked ? e.material("marking") : nullptr;
  // These fields are read even without a "marking", so their ranges are checked and they are not
  // reported as unknown.
  const float mw = static_cast<float>(e.number("marking_width", 0.01, 5, 0.25));
  const float dash = static_cast<float>(e.number("marking_dash", 0.1, 100, 3.5));
  const float gap = static_cast<float>(e.number("marking_gap", 0, 100, 4.5));
  const float start = static_cast<float>(e.number("marking_start", -100, 100000, 0));
  const float lift = static_cast<float>(e.number("marking_lift", 0.001, 1, 0.01));
  const bool edges = e.flag("edge_lines", false);
  const float ew = static_cast<float>(e.number("edge_width", 0.01, 5, 0.2));
  const float inset = static_cast<float>(e.number("edge_inset", 0, 100, 0.3));
  if (edges && !marked) e.error("\"edge_lines\" needs a \"marking\" material");
  // Compared from above, so two points that differ only in height are refused as well. The numbers
  // in the message count from 0, and the loop stops at the first such pair.
  for (std::size_t i = 0; e.ok() && i + 1 < pts.size(); ++i) {
    Vec3 d = pts[i + 1] - pts[i];
    d.y = 0;
    if (glm::length(d) < 0.01f) e.error("\"points\" " + std::to_string(i) + " and " + std::to_string(i + 1) + " are the same point");
  }
  return [=](Build& b, SceneObject& self) {
    const float piece = StaticGeometry::kChunk * 0.5f;
    std::vector<Vec3> p = pts;
    // From here on the points are in world coordinates, with the transforms of the entry's parents
    // applied.
    for (Vec3& q : p) q = self.node().transform_point(q);
    Mesh road, lines;
    // Collects parts in one mesh. Each part numbers its vertices from 0, so its indices are
    // shifted by the count already there: the second quad's 0, 3, 1 become 4, 7, 5. The returned
    // function holds a reference to m, which has to outlive it.
    auto into = [](Mesh& m) {
      return [&m](const Mesh& part) {
        const auto base = static_cast<std::uint32_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), part.vertices.begin(), part.vertices.end());
        m.normals.insert(m.normals.end(), part.normals.begin(), part.normals.end());
        for (auto i : part.indices) m.indices.push_back(base + i);
      };
    };
    auto& geometry = b.shared<StaticGeometry>();
    const bool merge = s.merge && b.stays_active(self);
    auto merged = [&](const std::shared_ptr<Material>& mat, bool solid) {
      // The identity matrix is right here because the points were already moved into world space
      // above.
      return [&geometry, mat, solid, shadows = s.shadows](const Mesh& part) {
        geometry.add(part, Mat4(1.0f), mat, solid, shadows);
      };
    };
    // The two lambdas have different types, so both are wrapped in std::function to let the
    // conditional choose between them.
    const auto road_out = merge ? std::function<void(const Mesh&)>(merged(s.material, s.solid))
                                  : std::function<void(const Mesh&)>(into(road));
    band(p, -width * 0.5f, width * 0.5f, y, piece, road_out);
    if (marked) {
      const auto line_out = merge ? std::function<void(const Mesh&)>(merged(marking, false))
                                    : std::function<void(const Mesh&)>(into(lines));
      // With the default dash of 3.5 and gap of 4.5 a dash starts every 8 m. A gap of 0 means one
      // unbroken line, and the dash length and start then play no part. Markings are never solid,
      // even on a solid road.
      if (gap > 0) dashes(p, mw, dash, dash + gap, start, y + lift, line_out);
      else band(p, -mw * 0.5f, mw * 0.5f, y + lift, piece, line_out);
      if (edges)
        for (float sgn : {-1.0f, 1.0f}) {
          // The centre of an edge line, measured from the middle of the road. A width of 8 and an
          // inset of 0.3 give 3.7 on either side, and an edge width of 0.2 makes the line run from
          // 3.6 to 3.8.
          const float c = sgn * (width * 0.5f - inset);
          band(p, c - ew * 0.5f, c + ew * 0.5f, y + lift, piece, line_out);
        }
    }
    if (merge) return;
    // Its own objects: the road on the entry's object, the lines on a child; world coordinates,
    // so the object stays at the origin of its parent.
    self.node().set_local_position({0, 0, 0});
    auto own = [&](SceneObject& o, Mesh m, const std::shared_ptr<Material>& mat, bool solid) {
      auto mesh = std::make_shared<Mesh>(std::move(m));
      mesh->name = o.name();
      for (Vec3& v : mesh->vertices) v = o.node().inverse_transform_point(v);
      // After the vertices have been moved, so that the bounds fit the local coordinates.
      mesh->recalculate_bounds();
      o.add_component<MeshHolder>(mesh);
      auto& r = o.add_component<Renderer>();
      r.set_material(mat);
      r.cast_shadows = s.shadows;
      if (solid) o.add_component<MeshCollider>().set_mesh(*mesh);
    };
    own(self, std::move(road), s.material, s.solid);
    // No child is made when there is nothing to draw on it, for instance on a road without a
    // marking.
    if (!lines.vertices.empty()) own(b.engine().create_object(self.name() + " Lines", &self), std::move(lines), marking, false);
  };
}

// --- the rest ---

BuildStep read_object(Entry& e) {
  // The position is optional here, so an entry can serve as a plain group at its parent's origin.
  // Its scale applies to the entries below it too.
  const Pose pose = read_pose(e, false);
  const Vec3 scale = e.vec3("scale", Vec3{1, 1, 1}, kMaxSize);
  if (e.ok() && (scale.x <= 0 || scale.y <= 0 || scale.z <= 0)) e.error("\"scale\" must be above 0 on every axis");
  return [=](Build&, SceneObject& self) {
    place(self, pose);
    self.node().set_local_scale(scale);
  };
}

BuildStep read_marker(Entry& e) {
  const Pose pose = read_pose(e, true);
  return [=](Build&, SceneObject& self) { place(self, pose); };
}

BuildStep read_camera(Entry& e) {
  const Pose pose = read_pose(e, true);
  const bool aims = e.has("look_at");
  const Vec3 target = e.vec3("look_at", Vec3{0, 0, 0});
  // An aim and a rotation would compete for the same node rotation, and look_at in the build step
  // would override the other without a word.
  if (aims && (e.has("rotation") || e.has("yaw"))) e.error("give \"look_at\" or a rotation, not both");
  const float fov = static_cast<float>(e.number("fov", 1, 179, 60));
  const float near_clip = static_cast<float>(e.number("near", 0.001, 100, 0.3));
  const float far_clip = static_cast<float>(e.number("far", 1, 100000, 1000));
  const float depth = static_cast<float>(e.number("depth", -100, 100, 0));
  // The two ranges overlap, so near 50 with far 10 passes both getters and is stopped only here.
  if (e.ok() && far_clip <= near_clip) e.error("\"far\" must lie beyond \"near\"");
  return [=](Build&, SceneObject& self) {
    place(self, pose);
    // After place, because the direction to the target depends on where the camera stands.
    if (aims) self.node().look_at(target);
    auto& c = self.add_component<Camera>();
    c.field_of_view = fov;
    c.near_clip = near_clip;
    c.far_clip = far_clip;
    c.depth = depth;
  };
}

BuildStep read_sun(Entry& e) {
  // Required, and the only part of the pose that is read: a directional light has no use for a
  // place, so a "position" on a sun is reported as an unknown field.
  const Vec3 angles = e.vec3("rotation", 3600.0f);
  const float intensity = static_cast<float>(e.number("intensity", 0, 100, 1));
  const Vec4 colour = e.colour("colour", {1, 1, 1, 1});
  const bool shadows = e.flag("shadows", true);
  return [=](Build&, SceneObject& self) {
    self.node().set_euler_angles(angles);
    auto& l = self.add_component<Light>();
    l.type = LightType::Directional;
    l.intensity = intensity;
    l.color = {colour.x, colour.y, colour.z};
    l.shadows = shadows;
  };
}

// A point or spot lamp (the sun is its own type).
BuildStep read_light(Entry& e) {
  const Pose pose = read_pose(e, true);
  const std::string kind = e.choice("kind", {"point", "spot"}, "point");
  const bool aims = e.has("look_at");
  const Vec3 target = e.vec3("look_at", Vec3{0, 0, 0});
  if (aims && (e.has("rotation") || e.has("yaw"))) e.error("give \"look_at\" or a rotation, not both");
  const Vec4 colour = e.colour("colour", {1, 1, 1, 1});
  const float intensity = static_cast<float>(e.number("intensity", 0, 100, 1));
  const float range = static_cast<float>(e.number("range", 0.01, 10000, 10));
  const float angle = static_cast<float>(e.number("spot_angle", 1, 179, 30));
  // A clear message for a field that would have no effect. The value was read above in either
  // case, so its range is checked too.
  if (kind == "point" && e.has("spot_angle")) e.error("\"spot_angle\" is for spot lights");
  const bool shadows = e.flag("shadows", false);
  return [=](Build&, SceneObject& self) {
    place(self, pose);
    if (aims) self.node().look_at(target);
    auto& l = self.add_component<Light>();
    l.type = kind == "spot" ? LightType::Spot : LightType::Point;
    l.color = {colour.x, colour.y, colour.z};
    l.intensity = intensity;
    l.range = range;
    l.spot_angle = angle;
    l.shadows = shadows;
  };
}

// The scene's sky: sets the engine's lighting when built (one sky entry a level).
BuildStep read_sky(Entry& e) {
  // A default-constructed Lighting supplies the fallbacks, so a field left out gets the engine's
  // default and not the value that was set before this level.
  const Lighting def;
  const bool dome = e.has("horizon");
  const Vec4 horizon = e.colour("horizon", {0, 0, 0, 1});
  // Falls back to the horizon, so giving "horizon" alone makes a sky of one even colour.
  const Vec4 zenith = e.colour("zenith", horizon);
  if (e.has("zenith") && !dome) e.error("\"zenith\" needs a \"horizon\" colour");
  const Vec4 clear = e.colour("clear", Vec4(def.clear_color, 1));
  const float ambient = static_cast<float>(e.number("ambient", 0, 10, def.ambient_intensity));
  const Vec4 ambient_colour = e.colour("ambient_colour", Vec4(def.ambient_color, 1));
  const bool fog = e.flag("fog", def.fog);
  const Vec4 fog_colour = e.colour("fog_colour", Vec4(def.fog_color, 1));
  const float fog_start = static_cast<float>(e.number("fog_start", 0, 100000, def.fog_start));
  const float fog_end = static_cast<float>(e.number("fog_end", 0, 100000, def.fog_end));
  // Checked with the defaults filled in and even when fog is off, so a "fog_start" given alone
  // must still lie before the default end.
  if (e.ok() && fog_end <= fog_start) e.error("\"fog_end\" must lie beyond \"fog_start\"");
  return [=](Build& b, SceneObject&) {
    Lighting& L = b.engine().lighting();
    // Without a "horizon" the current sky material is left as it is, while the values below are
    // set in any case.
    if (dome) {
      L.sky = Material::make("sky", horizon, MaterialLook::Sky);
      // The sky material carries two colours: its base colour is the horizon and its emission the
      // zenith.
      L.sky->emission = {zenith.x, zenith.y, zenith.z};
    }
    L.clear_color = {clear.x, clear.y, clear.z};
    L.ambient_intensity = ambient;
    L.ambient_color = {ambient_colour.x, ambient_colour.y, ambient_colour.z};
    L.fog = fog;
    L.fog_color = {fog_colour.x, fog_colour.y, fog_colour.z};
    L.fog_start = fog_start;
    L.fog_end = fog_end;
  };
}

BuildStep read_trigger(Entry& e) {
  const Pose pose = read_pose(e, true);
  const std::string shape = e.choice("shape", {"box", "sphere"}, "box");
  Vec3 size{1, 1, 1};
  float radius = 1;
  // Only the field that fits the shape is read, so a "radius" on a box or a "size" on a sphere is
  // reported as unknown.
  if (shape == "box") size = positive_size(e, "size");
  else radius = static_cast<float>(e.number("radius", 0.01, kMaxSize));
  return [=](Build&, SceneObject& self) {
    place(self, pose);
    if (shape == "box") self.add_component<BoxCollider>(size).set_trigger(true);
    else self.add_component<SphereCollider>(radius).set_trigger(true);
  };
}

BuildStep read_text(Entry& e) {
  const Pose pose = read_pose(e, true);
  const std::string text = e.text("text");
  const Vec4 colour = e.colour("colour", {1, 1, 1, 1});
  const float size = static_cast<float>(e.number("size", 0.001, 1000, 0.5));
  const std::string align = e.choice("align", {"left", "center", "right"}, "center");
  return [=](Build&, SceneObject& self) {
    place(self, pose);
    auto& t = self.add_component<Text3D>();
    t.text = text;
    t.color = colour;
    t.character_size = size;
    // Any value besides "left" and "right" ends as Center, which is also the default.
    t.alignment = align == "left" ? Text3D::Align::Left : align == "right" ? Text3D::Align::Right : Text3D::Align::Center;
  };
}

}  // namespace

// Meant to run once per registry: a second run changes nothing, but logs an error for every type
// because the names are taken.
void register_standard_types(Registry& r) {
  r.add("object", read_object);
  r.add("marker", read_marker);
  r.add("camera", read_camera);
  r.add("sun", read_sun);
  r.add("sky", read_sky);
  r.add("light", read_light);
  r.add("box", read_box);
  r.add("disc", read_disc);
  r.add("lot", read_lot);
  r.add("building", read_building);
  r.add("road", read_road);
  r.add("trigger", read_trigger);
  r.add("text", read_text);
}

Registry& standard_registry() {
  // The initialiser of a local static runs exactly once, even when several threads call this at
  // the same time, so the types are registered on the first call and later calls just return the
  // registry.
  static bool once = [] {
    register_standard_types(Registry::global());
    return true;
  }();
  (void)once;
  return Registry::global();
}

}  // namespace engine::level
