// The bodies of the car factory's cars, built from a vehicle's size and its body style.
#include "scenes/car_body.h"

#include <algorithm>
#include <cmath>

using engine::Vec3;

namespace {

struct NamedStyle {
  const char* name;
  float hull_share, clearance, nose_rake, tail_rake, cabin_length, cabin_centre, screen_rake, back_rake;
  bool open_top, bed, spoiler;
};
// A hatchback's cabin runs nearly to its tail with an upright back; a saloon's stops short for a
// boot; an estate's runs to the tail; a coupé's is short with long sloping screens; a roadster has
// none; an SUV and a pickup stand tall; a van is nearly all cabin; a sports car is low and long-
// nosed with a wing.
const NamedStyle kStyles[] = {
    {"hatchback", 0.50f, 0.55f, 0.20f, 0.06f, 0.56f, -0.13f, 0.60f, 0.14f, false, false, false},
    {"city", 0.45f, 0.55f, 0.16f, 0.04f, 0.62f, -0.10f, 0.45f, 0.08f, false, false, false},
    {"saloon", 0.50f, 0.55f, 0.15f, 0.08f, 0.46f, -0.06f, 0.65f, 0.45f, false, false, false},
    {"estate", 0.50f, 0.55f, 0.15f, 0.06f, 0.64f, -0.13f, 0.65f, 0.10f, false, false, false},
    {"coupe", 0.55f, 0.50f, 0.22f, 0.10f, 0.42f, -0.08f, 0.85f, 0.70f, false, false, false},
    {"roadster", 0.62f, 0.50f, 0.24f, 0.10f, 0.34f, -0.12f, 0.35f, 0.10f, true, false, false},
    {"suv", 0.55f, 0.85f, 0.12f, 0.05f, 0.62f, -0.10f, 0.55f, 0.12f, false, false, false},
    {"pickup", 0.55f, 0.85f, 0.10f, 0.02f, 0.30f, 0.10f, 0.45f, 0.06f, false, true, false},
    {"van", 0.42f, 0.60f, 0.25f, 0.02f, 0.80f, -0.07f, 0.70f, 0.02f, false, false, false},
    {"sports", 0.58f, 0.45f, 0.24f, 0.10f, 0.38f, -0.10f, 0.90f, 0.75f, false, false, true},
};

constexpr float kArchClearance = 0.09f;  // tyre top at rest to the arch line, m
constexpr float kShoulder = 0.16f;       // least body above the arch line, m
constexpr float kMinCabin = 0.3f;        // least cabin height, m
constexpr float kCell = 0.28f;           // the body's panels are cut into cells this size, m

// A quad cut into a grid of cells no larger than `cell` (0: one quad); every cell has its own
// vertices (flat shading) and the face's normal.
void add_quad(engine::Mesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float cell = 0.0f) {
  const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
  const int nu = cell > 0 ? std::max(1, static_cast<int>(std::ceil(std::max(glm::length(b - a), glm::length(c - d)) / cell))) : 1;
  const int nv = cell > 0 ? std::max(1, static_cast<int>(std::ceil(std::max(glm::length(d - a), glm::length(c - b)) / cell))) : 1;
  auto at = [&](int i, int j) {
    const float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
    return (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + c * u) * v;
  };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const auto base = static_cast<std::uint32_t>(m.vertices.size());
      for (const Vec3& p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}) {
        m.vertices.push_back(p);
        m.normals.push_back(n);
      }
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + k);
    }
}

void add_tri(engine::Mesh& m, const Vec3& a, const Vec3& b, const Vec3& c) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
  for (const Vec3& p : {a, b, c}) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
  }
  for (std::uint32_t i : {0u, 1u, 2u}) m.indices.push_back(base + i);
}

// A hexahedron from its bottom and top faces, each given by its height, its half width and its
// back and front ends, centred on `at` (x and z).
struct Slab {
  float y, hx, zb, zf;
};
void add_slab(engine::Mesh& m, const Slab& lo, const Slab& hi, const Vec3& at = {0, 0, 0}, float cell = 0.0f) {
  // Bottom corners b*, top corners t*: l/r = -x/+x, f/k = front/back.
  const Vec3 o{at.x, 0, at.z};
  const Vec3 blf = o + Vec3{-lo.hx, lo.y, lo.zf}, brf = o + Vec3{lo.hx, lo.y, lo.zf},
             blk = o + Vec3{-lo.hx, lo.y, lo.zb}, brk = o + Vec3{lo.hx, lo.y, lo.zb};
  const Vec3 tlf = o + Vec3{-hi.hx, hi.y, hi.zf}, trf = o + Vec3{hi.hx, hi.y, hi.zf},
             tlk = o + Vec3{-hi.hx, hi.y, hi.zb}, trk = o + Vec3{hi.hx, hi.y, hi.zb};
  add_quad(m, tlk, tlf, trf, trk, cell);  // top
  add_quad(m, blk, brk, brf, blf);        // bottom: never seen, never dented
  add_quad(m, blf, brf, trf, tlf, cell);  // front
  add_quad(m, brk, blk, tlk, trk, cell);  // back
  add_quad(m, blk, blf, tlf, tlk, cell);  // left
  add_quad(m, brf, brk, trk, trf, cell);  // right
}

// A box whose top face can be narrower and shorter than its bottom (a cabin, a tapered hull).
void add_tapered_box(engine::Mesh& m, const Vec3& bottom, const Vec3& size, float inset_x, float inset_front,
                     float inset_back, float cell = 0.0f) {
  const float hx = size.x / 2, hz = size.z / 2;
  add_slab(m, {bottom.y, hx, -hz, hz}, {bottom.y + size.y, hx - inset_x, -hz + inset_back, hz - inset_front},
           bottom, cell);
}

// A piece of the hull from y0 to y1 between z0 and z1 (NaN: the hull's own end), full width or at
// most hx.
void hull_piece(const Hull& h, engine::Mesh& m, float y0, float y1, float z0, float z1, float hx = 1e9f) {
  auto at = [&](float y) {
    return Slab{y, std::min(hx, h.side(y)), std::isnan(z0) ? h.back(y) : z0, std::isnan(z1) ? h.front(y) : z1};
  };
  if ((std::isnan(z1) ? h.front(y1) : z1) - (std::isnan(z0) ? h.back(y1) : z0) > 0.02f)
    add_slab(m, at(y0), at(y1), {0, 0, 0}, kCell);
}

}  // namespace

bool body_style_named(const std::string& name, BodyStyle& out) {
  for (const NamedStyle& n : kStyles)
    if (name == n.name) {
      out = BodyStyle{n.name,        n.hull_share,   n.clearance,   n.nose_rake, n.tail_rake, n.cabin_length,
                      n.cabin_centre, n.screen_rake, n.back_rake,   n.open_top,  n.bed,       n.spoiler};
      return true;
    }
  return false;
}

std::string body_style_list() {
  std::string s;
  for (const NamedStyle& n : kStyles) s += (s.empty() ? "" : ", ") + std::string(n.name);
  return s;
}

// The body stands on its wheels: the hull is cut away around each wheel, a well as long as the
// tyre plus a hand's width, up to an arch line clear of the tyre at full bump (the wheel rests 5 cm
// below its mount, see the springs in build_car) with the body's lean to spare. Above the arch line
// a full-width shoulder runs nose to tail and carries the lamps; below it the sills between the
// wheels are full width, the aprons at the nose and the tail stop short of the tyres' middles (so
// the tyres show from ahead and behind), and a narrower tub between the wheels closes the wells
// from inside. The cabin sits on the hull where the style puts it.
BodyShape shape_of(const VehicleSpec& s) {
  const BodyStyle& st = s.body;
  BodyShape b;
  b.arch_y = 2 * s.wheel_radius_m + kArchClearance;
  b.clearance = std::min(st.clearance * s.wheel_radius_m, b.arch_y - 0.1f);
  b.tyre_w = tyre_width_of(s);
  const float above = s.height_m - b.clearance;
  const float top = std::min(std::max(b.clearance + st.hull_share * above, b.arch_y + kShoulder), s.height_m - kMinCabin);
  b.hull_h = top - b.clearance;
  b.cabin_h = s.height_m - top;
  const float half = s.length_m / 2 - 0.1f;
  b.cabin_len = std::min(st.cabin_length * s.length_m, 2 * half);
  b.cabin_back = std::clamp(st.cabin_centre * s.length_m, -half + b.cabin_len / 2, half - b.cabin_len / 2);
  b.screen_rake = std::min(st.screen_rake, 0.45f * b.cabin_len);
  b.back_rake = std::min(st.back_rake, 0.4f * b.cabin_len);
  b.well_half_len = s.wheel_radius_m + 0.08f;
  b.tub_hx = s.track_m / 2 - b.tyre_w / 2 - 0.03f;  // 3 cm inside the tyres' inner faces
  b.apron_hx = s.track_m / 2 - 0.02f;
  return b;
}

float lamp_row_y(const BodyShape& b) { return 0.5f * (b.arch_y + b.hull_top()); }

std::shared_ptr<engine::Mesh> body_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Body";
  const Hull hull{s, b};
  const float nan = std::nanf(""), y0 = b.clearance, ya = b.arch_y, y1 = b.hull_top();
  const float axle = s.wheelbase_m / 2, well = b.well_half_len;
  hull_piece(hull, *m, ya, y1, nan, nan);                   // shoulder, over the wheels
  hull_piece(hull, *m, y0, ya, axle + well, nan, b.apron_hx);   // nose
  hull_piece(hull, *m, y0, ya, -axle + well, axle - well);      // sills and doors
  hull_piece(hull, *m, y0, ya, nan, -axle - well, b.apron_hx);  // tail
  add_slab(*m, {y0, b.tub_hx, -axle - well, axle + well}, {ya, b.tub_hx, -axle - well, axle + well});  // tub

  const float cabin_w = s.width_m - 0.16f;
  if (s.body.open_top) {
    // No roof: the seats' backs and a low deck behind them.
    add_tapered_box(*m, {0, y1, b.cabin_back - 0.15f * b.cabin_len}, {cabin_w, 0.3f * b.cabin_h, 0.6f * b.cabin_len},
                    0.05f, 0.1f, 0.05f, kCell);
  } else {
    add_tapered_box(*m, {0, y1, b.cabin_back}, {cabin_w, b.cabin_h, b.cabin_len}, 0.12f, b.screen_rake, b.back_rake,
                    kCell);
  }
  if (s.body.bed) {
    // An open load bed from the cabin to the tail: two sides and a tailgate on the hull.
    const float z0 = b.cabin_back - b.cabin_len / 2, z1 = hull.back(y1) + 0.02f, h = 0.35f * b.cabin_h;
    const float side = hull.side(y1) - 0.01f;
    for (float sx : {-1.0f, 1.0f})
      add_slab(*m, {y1, 0.03f, z1, z0}, {y1 + h, 0.03f, z1, z0}, {sx * (side - 0.03f), 0, 0}, kCell);
    add_slab(*m, {y1, side, z1, z1 + 0.06f}, {y1 + h, side, z1, z1 + 0.06f}, {0, 0, 0}, kCell);
  }
  if (s.body.spoiler) {
    // A wing across the tail on the trim's two posts.
    const float z = hull.back(y1) + 0.08f, y = y1 + 0.24f;
    add_slab(*m, {y, 0.44f * s.width_m, z, z + 0.3f}, {y + 0.04f, 0.44f * s.width_m, z, z + 0.3f});
  }
  m->recalculate_bounds();
  return m;
}

std::shared_ptr<engine::Mesh> trim_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Trim";
  const Hull hull{s, b};
  // Lamp surrounds: a dark band across each end at the lamp row, just proud of the hull's face.
  const float y = lamp_row_y(b), side = hull.side(y) - 0.04f;
  const float zf = hull.front(y) + 0.002f, zb = hull.back(y) - 0.002f;
  add_slab(*m, {y - 0.08f, side, zf - 0.005f, zf}, {y + 0.08f, side, zf - 0.005f, zf});
  add_slab(*m, {y - 0.08f, side, zb, zb + 0.005f}, {y + 0.08f, side, zb, zb + 0.005f});
  // Plate surrounds, where build_car puts the plates.
  const float py = b.clearance + 0.35f * b.hull_h;
  for (float z : {hull.front(py) + 0.004f, hull.back(py) - 0.004f})
    add_slab(*m, {py - 0.09f, 0.3f, z - 0.003f, z + 0.003f}, {py + 0.09f, 0.3f, z - 0.003f, z + 0.003f});
  if (s.body.spoiler) {
    const float y1 = b.hull_top(), z = hull.back(y1) + 0.2f;
    for (float sx : {-1.0f, 1.0f})
      add_slab(*m, {y1 - 0.02f, 0.025f, z - 0.04f, z + 0.04f}, {y1 + 0.24f, 0.025f, z - 0.04f, z + 0.04f},
               {sx * 0.3f * s.width_m, 0, 0});
  }
  m->recalculate_bounds();
  return m;
}

// The plate's place on the hull (its centre, car space), front or back.
engine::Vec3 plate_place(const VehicleSpec& s, const BodyShape& b, bool front) {
  const Hull hull{s, b};
  const float y = b.clearance + 0.35f * b.hull_h;
  return {0, y, front ? hull.front(y) + 0.01f : hull.back(y) - 0.01f};
}

// The wells' dark linings: the tub's wall behind each wheel and the shoulder's underside above it,
// a hair proud of the body's faces.
std::shared_ptr<engine::Mesh> arches_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Wheel Arches";
  const Hull hull{s, b};
  const float y0 = b.clearance, ya = b.arch_y - 0.004f;
  for (float zc : {s.wheelbase_m / 2, -s.wheelbase_m / 2}) {
    const float zb = zc - b.well_half_len, zf = zc + b.well_half_len;
    for (float sx : {-1.0f, 1.0f}) {
      const float xi = sx * (b.tub_hx + 0.004f), xo = sx * hull.side(b.arch_y);
      const Vec3 wall[] = {{xi, y0, zb}, {xi, y0, zf}, {xi, ya, zf}, {xi, ya, zb}};
      const Vec3 roof[] = {{xi, ya, zb}, {xi, ya, zf}, {xo, ya, zf}, {xo, ya, zb}};
      if (sx > 0) {
        add_quad(*m, wall[1], wall[0], wall[3], wall[2]);
        add_quad(*m, roof[1], roof[0], roof[3], roof[2]);
      } else {
        add_quad(*m, wall[0], wall[1], wall[2], wall[3]);
        add_quad(*m, roof[0], roof[1], roof[2], roof[3]);
      }
    }
  }
  m->recalculate_bounds();
  return m;
}

// Glass panels just outside the cabin's faces: windscreen, rear window, two side windows (for an
// open car the windscreen only).
std::shared_ptr<engine::Mesh> glass_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Glass";
  const float f0 = 0.06f, f1 = s.body.open_top ? 0.7f : 0.9f;  // shares of the cabin's height
  const float y0 = b.hull_top() + f0 * b.cabin_h, y1 = b.hull_top() + f1 * b.cabin_h;
  const float hx_foot = (s.width_m - 0.16f) / 2 + 0.01f;
  const float hx0 = hx_foot - 0.12f * f0, hx1 = hx_foot - 0.12f * f1;
  const float front = b.cabin_back + b.cabin_len / 2 + 0.01f, back = b.cabin_back - b.cabin_len / 2 - 0.01f;
  const float rake = s.body.open_top ? 0.45f * b.cabin_len * 0.5f : b.screen_rake;
  const float zf0 = front - rake * f0, zf1 = front - rake * f1;
  const float zb0 = back + b.back_rake * f0, zb1 = back + b.back_rake * f1;
  const float w = 0.85f;  // share of the width the screens cover
  add_quad(*m, {-hx0 * w, y0, zf0}, {hx0 * w, y0, zf0}, {hx1 * w, y1, zf1}, {-hx1 * w, y1, zf1});
  if (!s.body.open_top) {
    add_quad(*m, {hx0 * w, y0, zb0}, {-hx0 * w, y0, zb0}, {-hx1 * w, y1, zb1}, {hx1 * w, y1, zb1});
    for (float side : {-1.0f, 1.0f}) {
      const float x0 = side * hx0, x1 = side * hx1;
      const float inset = std::min(0.2f, 0.1f * b.cabin_len);
      const Vec3 a{x0, y0, zb0 + inset}, bb{x0, y0, zf0 - inset}, c{x1, y1, zf1 - inset / 2}, d{x1, y1, zb1 + inset / 2};
      if (side > 0) add_quad(*m, bb, a, d, c);
      else add_quad(*m, a, bb, c, d);
    }
  }
  m->recalculate_bounds();
  return m;
}

// A wheel: a cylinder along X, `segments` sides.
std::shared_ptr<engine::Mesh> wheel_mesh(float radius, float width, int segments) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = "Wheel";
  const float hw = width / 2;
  auto at = [&](int i, float x) {
    const float a = 2.0f * engine::kPi * static_cast<float>(i) / static_cast<float>(segments);
    return Vec3{x, radius * std::cos(a), radius * std::sin(a)};
  };
  for (int i = 0; i < segments; ++i) {
    add_quad(*m, at(i, -hw), at(i + 1, -hw), at(i + 1, hw), at(i, hw));  // tread
    add_tri(*m, Vec3{hw, 0, 0}, at(i, hw), at(i + 1, hw));  // the two side discs
    add_tri(*m, Vec3{-hw, 0, 0}, at(i + 1, -hw), at(i, -hw));
  }
  m->recalculate_bounds();
  return m;
}

std::shared_ptr<engine::Mesh> box_mesh(const std::string& name, const Vec3& size) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = name;
  add_tapered_box(*m, {0, -size.y / 2, 0}, size, 0, 0, 0);
  m->recalculate_bounds();
  return m;
}
