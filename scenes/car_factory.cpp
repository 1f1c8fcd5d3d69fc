#include "scenes/car_factory.h"

#include <cmath>
#include <map>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/content.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "vkt/chassis.h"
#include "vkt/exhaust.h"
#include "vkt/lights.h"
#include "vkt/skidmarks.h"
#include "vkt/wheel_collider.h"

using engine::Vec3;
using json = nlohmann::json;

namespace {

const char* const kFile = "vehicles.json";

// The tyres fill the width the track leaves inside the body: their outer faces stand 1 cm inside
// its sides.
constexpr float kTyreLip = 0.01f;
constexpr float kMinTyreWidth = 0.12f;
// The body's friction coefficient (the world's surfaces have 0.6; the engine multiplies the two).
constexpr float kBodyFriction = 1.2f;
float tyre_width_of(const VehicleSpec& s) { return s.width_m - s.track_m - 2 * kTyreLip; }

// --- reading --------------------------------------------------------------------------------

bool read_number(const json& v, const char* key, float lo, float hi, float& out, std::string& what) {
  if (!v.contains(key)) return what = std::string(key) + ": missing", false;
  const json& x = v[key];
  if (!x.is_number() || !(x.get<float>() >= lo && x.get<float>() <= hi)) {
    what = std::string(key) + ": expected a number in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = x.get<float>();
  return true;
}

bool read_vehicle(const json& v, VehicleSpec& s, std::string& what) {
  if (!v.is_object()) return what = "expected an object", false;
  float number = 0, gears = 0;
  if (!read_number(v, "number", 1, 99, number, what)) return false;
  s.number = static_cast<int>(number);
  for (const char* key : {"name", "object"}) {
    if (!v.contains(key) || !v[key].is_string() || v[key].get<std::string>().empty())
      return what = std::string(key) + ": expected a text", false;
  }
  s.name = v["name"].get<std::string>();
  s.object = v["object"].get<std::string>();
  if (!read_number(v, "mass_kg", 100, 50000, s.mass_kg, what) ||
      !read_number(v, "length_m", 1, 20, s.length_m, what) || !read_number(v, "width_m", 0.5f, 5, s.width_m, what) ||
      !read_number(v, "height_m", 0.5f, 5, s.height_m, what) ||
      !read_number(v, "wheelbase_m", 0.5f, 15, s.wheelbase_m, what) ||
      !read_number(v, "track_m", 0.3f, 4, s.track_m, what) ||
      !read_number(v, "wheel_radius_m", 0.1f, 1.5f, s.wheel_radius_m, what) ||
      !read_number(v, "maxspeed_kmh", 10, 600, s.maxspeed_kmh, what) ||
      !read_number(v, "engineTorque_Nm", 1, 100000, s.engineTorque_Nm, what) ||
      !read_number(v, "totalGears", 2, 12, gears, what) ||
      !read_number(v, "brakeTorque_Nm", 0, 100000, s.brakeTorque_Nm, what))
    return false;
  if (v["totalGears"].get<double>() != std::floor(v["totalGears"].get<double>()))
    return what = "totalGears: expected a whole number", false;
  s.totalGears = static_cast<int>(gears);
  if (s.wheelbase_m >= s.length_m) return what = "wheelbase_m: must be shorter than length_m", false;
  if (s.track_m >= s.width_m) return what = "track_m: must be narrower than width_m", false;
  if (tyre_width_of(s) < kMinTyreWidth)
    return what = "track_m: leaves the tyres no room (at most width_m - " + std::to_string(kMinTyreWidth + 2 * kTyreLip) +
                  ")", false;

  static const std::map<std::string, VKT_CarControllerV3::WheelType> drives = {
      {"FWD", VKT_CarControllerV3::WheelType::FWD}, {"RWD", VKT_CarControllerV3::WheelType::RWD},
      {"AWD", VKT_CarControllerV3::WheelType::AWD}, {"BIASED", VKT_CarControllerV3::WheelType::BIASED}};
  if (!v.contains("drive") || !v["drive"].is_string() || !drives.count(v["drive"].get<std::string>()))
    return what = "drive: expected FWD, RWD, AWD or BIASED", false;
  s.drive = drives.at(v["drive"].get<std::string>());
  if (s.drive == VKT_CarControllerV3::WheelType::BIASED &&
      !read_number(v, "rear_torque_percent", 0, 100, s.rear_torque_percent, what))
    return false;

  const json* c = v.contains("body_color") ? &v["body_color"] : nullptr;
  if (!c || !c->is_array() || c->size() != 3) return what = "body_color: expected [r, g, b] in 0..1", false;
  for (int i = 0; i < 3; ++i) {
    const json& x = (*c)[static_cast<std::size_t>(i)];
    if (!x.is_number() || x.get<float>() < 0 || x.get<float>() > 1)
      return what = "body_color: expected [r, g, b] in 0..1", false;
    s.body_color[i] = x.get<float>();
  }
  return true;
}

// --- meshes (low-poly, flat-shaded: every face has its own vertices) -------------------------

void add_quad(engine::Mesh& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const Vec3 n = glm::normalize(glm::cross(b - a, c - a));
  for (const Vec3& p : {a, b, c, d}) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
  }
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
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
void add_slab(engine::Mesh& m, const Slab& lo, const Slab& hi, const Vec3& at = {0, 0, 0}) {
  // Bottom corners b*, top corners t*: l/r = -x/+x, f/k = front/back.
  const Vec3 o{at.x, 0, at.z};
  const Vec3 blf = o + Vec3{-lo.hx, lo.y, lo.zf}, brf = o + Vec3{lo.hx, lo.y, lo.zf},
             blk = o + Vec3{-lo.hx, lo.y, lo.zb}, brk = o + Vec3{lo.hx, lo.y, lo.zb};
  const Vec3 tlf = o + Vec3{-hi.hx, hi.y, hi.zf}, trf = o + Vec3{hi.hx, hi.y, hi.zf},
             tlk = o + Vec3{-hi.hx, hi.y, hi.zb}, trk = o + Vec3{hi.hx, hi.y, hi.zb};
  add_quad(m, tlk, tlf, trf, trk);  // top
  add_quad(m, blk, brk, brf, blf);  // bottom
  add_quad(m, blf, brf, trf, tlf);  // front
  add_quad(m, brk, blk, tlk, trk);  // back
  add_quad(m, blk, blf, tlf, tlk);  // left
  add_quad(m, brf, brk, trk, trf);  // right
}

// A box whose top face can be narrower and shorter than its bottom (a cabin, a tapered hull).
// bottom: centre of the bottom face; size: bottom width, height, bottom length; top_inset: how
// much the top is pulled in at the sides (x), the front (+z) and the back (-z).
void add_tapered_box(engine::Mesh& m, const Vec3& bottom, const Vec3& size, float inset_x, float inset_front,
                     float inset_back) {
  const float hx = size.x / 2, hz = size.z / 2;
  add_slab(m, {bottom.y, hx, -hz, hz}, {bottom.y + size.y, hx - inset_x, -hz + inset_back, hz - inset_front},
           bottom);
}

// A wheel: a cylinder along X, `segments` sides.
std::shared_ptr<engine::Mesh> wheel_mesh(float radius, float width, int segments = 14) {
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

// The body stands on its wheels: the tyres fill the width between the track and the body's sides
// (their outer faces 1 cm inside them), and the hull is cut away around each wheel, a well as long
// as the tyre plus a hand's width, up to an arch line clear of the tyre at full bump (the wheel
// rests 5 cm below its mount, see the springs in build_car) with the body's lean to spare. Above the
// arch line a full-width shoulder runs nose to tail and carries the lamps; below it the sills
// between the wheels are full width, the aprons at the nose and the tail stop short of the tyres'
// middles (so the tyres show from ahead and behind, under the shoulder's corners), and a narrower
// tub between the wheels closes the wells from inside.
constexpr float kArchClearance = 0.09f;  // tyre top at rest to the arch line, m
constexpr float kShoulder = 0.16f;       // least body above the arch line, m
constexpr float kMinCabin = 0.3f;        // least cabin height, m

struct BodyShape {
  float clearance, hull_h, cabin_h, cabin_len, cabin_back;  // metres
  float tyre_w, arch_y, well_half_len, tub_hx, apron_hx;    // metres
};

BodyShape shape_of(const VehicleSpec& s) {
  BodyShape b;
  b.clearance = 0.55f * s.wheel_radius_m;
  b.tyre_w = tyre_width_of(s);
  b.arch_y = 2 * s.wheel_radius_m + kArchClearance;
  const float above = s.height_m - b.clearance;
  const float top = std::min(std::max(b.clearance + 0.5f * above, b.arch_y + kShoulder), s.height_m - kMinCabin);
  b.hull_h = top - b.clearance;
  b.cabin_h = s.height_m - top;
  b.cabin_len = 0.5f * s.length_m;
  b.cabin_back = -0.08f * s.length_m;  // cabin centre a little behind the middle
  b.well_half_len = s.wheel_radius_m + 0.08f;
  b.tub_hx = s.track_m / 2 - b.tyre_w / 2 - 0.03f;  // 3 cm inside the tyres' inner faces
  b.apron_hx = s.track_m / 2 - 0.02f;
  return b;
}

// The hull's outline: its sides lean in by 4 cm over its height, its front by 12 cm and its back
// by 6 cm, so every piece of it shares the same faces.
struct Hull {
  const VehicleSpec& s;
  const BodyShape& b;
  float share(float y) const { return (y - b.clearance) / b.hull_h; }
  float side(float y) const { return s.width_m / 2 - 0.04f * share(y); }
  float front(float y) const { return s.length_m / 2 - 0.12f * share(y); }
  float back(float y) const { return -s.length_m / 2 + 0.06f * share(y); }
  // A piece from y0 to y1 between z0 and z1 (NaN: the hull's own end), full width or at most hx.
  void piece(engine::Mesh& m, float y0, float y1, float z0, float z1, float hx = 1e9f) const {
    auto at = [&](float y) {
      return Slab{y, std::min(hx, side(y)), std::isnan(z0) ? back(y) : z0, std::isnan(z1) ? front(y) : z1};
    };
    if ((std::isnan(z1) ? front(y1) : z1) - (std::isnan(z0) ? back(y1) : z0) > 0.02f) add_slab(m, at(y0), at(y1));
  }
};

std::shared_ptr<engine::Mesh> body_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Body";
  const Hull hull{s, b};
  const float nan = std::nanf(""), y0 = b.clearance, ya = b.arch_y, y1 = b.clearance + b.hull_h;
  const float axle = s.wheelbase_m / 2, well = b.well_half_len;
  hull.piece(*m, ya, y1, nan, nan);                   // shoulder, over the wheels
  hull.piece(*m, y0, ya, axle + well, nan, b.apron_hx);   // nose
  hull.piece(*m, y0, ya, -axle + well, axle - well);      // sills and doors
  hull.piece(*m, y0, ya, nan, -axle - well, b.apron_hx);  // tail
  add_slab(*m, {y0, b.tub_hx, -axle - well, axle + well}, {ya, b.tub_hx, -axle - well, axle + well});  // tub
  add_tapered_box(*m, {0, b.clearance + b.hull_h, b.cabin_back}, {s.width_m - 0.16f, b.cabin_h, b.cabin_len}, 0.12f,
                  0.28f * b.cabin_len, 0.14f * b.cabin_len);
  m->recalculate_bounds();
  return m;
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

// Glass panels just outside the cabin's faces: windscreen, rear window, two side windows.
std::shared_ptr<engine::Mesh> glass_mesh(const VehicleSpec& s, const BodyShape& b) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = s.object + " Glass";
  const float y0 = b.clearance + b.hull_h + 0.06f * b.cabin_h, y1 = b.clearance + b.hull_h + 0.9f * b.cabin_h;
  const float hx0 = (s.width_m - 0.16f) / 2 + 0.01f, hx1 = hx0 - 0.12f * 0.9f;
  const float zf0 = b.cabin_back + b.cabin_len / 2 + 0.01f, zf1 = zf0 - 0.28f * b.cabin_len * 0.9f;
  const float zb0 = b.cabin_back - b.cabin_len / 2 - 0.01f, zb1 = zb0 + 0.14f * b.cabin_len * 0.9f;
  const float w = 0.85f;  // share of the width the windscreen covers
  add_quad(*m, {-hx0 * w, y0, zf0}, {hx0 * w, y0, zf0}, {hx1 * w, y1, zf1}, {-hx1 * w, y1, zf1});
  add_quad(*m, {hx0 * w, y0, zb0}, {-hx0 * w, y0, zb0}, {-hx1 * w, y1, zb1}, {hx1 * w, y1, zb1});
  for (float side : {-1.0f, 1.0f}) {
    const float x0 = side * hx0, x1 = side * hx1;
    const Vec3 a{x0, y0, zb0 + 0.2f}, bb{x0, y0, zf0 - 0.2f}, c{x1, y1, zf1 - 0.1f}, d{x1, y1, zb1 + 0.1f};
    if (side > 0) add_quad(*m, bb, a, d, c);
    else add_quad(*m, a, bb, c, d);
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

engine::SceneObject& mesh_object(const std::string& name, engine::SceneObject& parent, std::shared_ptr<engine::Mesh> mesh,
                                 std::shared_ptr<engine::Material> material, const Vec3& local) {
  engine::SceneObject& o = engine::create_object(name, &parent);
  o.node().set_local_position(local);
  o.add_component<engine::MeshHolder>(std::move(mesh));
  o.add_component<engine::Renderer>().set_material(std::move(material));
  return o;
}

// --- the cache ------------------------------------------------------------------------------

struct Built {
  VehicleMaterials materials;
  std::shared_ptr<engine::Mesh> body, glass, arches, wheel, steering, plate;
  std::shared_ptr<engine::Mesh> big_lamp, small_lamp, pipe;
  // Lenses as they look dark; each lamp copies its own at start (vkt/lights.h).
  std::shared_ptr<engine::Material> head_lens, tail_lens, amber_lens, reverse_lens, pipe_metal, arch_lining;
  engine::Template tmpl;
};

std::vector<Built>& cache() {
  static std::vector<Built> c;
  return c;
}

// --- lamps, exhaust, skid marks --------------------------------------------------------------

// A lamp on the chassis: its lens, its VKT_Light, and for some a beam.
VKT_Light& lamp(const char* name, engine::SceneObject& chassis, const std::shared_ptr<engine::Mesh>& mesh,
                const std::shared_ptr<engine::Material>& lens, const Vec3& at, VKT_Light::LightType type,
                const Vec3& glow) {
  engine::SceneObject& o = mesh_object(name, chassis, mesh, lens, at);
  o.get_component<engine::Renderer>()->cast_shadows = false;
  auto& l = o.add_component<VKT_Light>();
  l.lightType = type;
  l.emission = glow;
  return l;
}

void beam(VKT_Light& lamp, engine::LightType type, const Vec3& colour, float intensity, float range, float angle,
          const Vec3& euler) {
  auto& light = lamp.object().add_component<engine::Light>();
  light.type = type;
  light.color = colour;
  light.range = range;
  light.spot_angle = angle;
  light.set_enabled(false);  // dark until the lamp's first frame says otherwise
  lamp.intensity = intensity;
  lamp.node().set_local_euler_angles(euler);
}

// Lamps on the shoulder's front and back faces, each where the leaning face is at its height (the
// aprons below are narrower than the lamp rows), an exhaust under the back apron on the left, skid
// marks as wide as the tyres on the root and the leaning chassis.
void add_effects(const VehicleSpec& s, const BodyShape& b, const Built& parts, engine::SceneObject& root,
                 engine::SceneObject& chassis) {
  using T = VKT_Light::LightType;
  const float hx = s.width_m / 2, hz = s.length_m / 2;
  const Hull hull{s, b};
  const float y = 0.5f * (b.arch_y + b.clearance + b.hull_h);  // the middle of the shoulder
  const float zf = hull.front(y) + 0.005f, zb = hull.back(y) - 0.005f;
  const float side = hull.side(y);
  const Vec3 white{1.0f, 0.96f, 0.85f}, red{1.0f, 0.06f, 0.03f}, amber{1.0f, 0.55f, 0.05f};
  for (float sx : {-1.0f, 1.0f}) {
    const bool left = sx < 0;
    // Front: low beam outboard, high beam inboard, the indicator at the corner.
    VKT_Light& low = lamp(left ? "HeadLightLeft" : "HeadLightRight", chassis, parts.big_lamp, parts.head_lens,
                          {sx * (side - 0.32f), y, zf}, T::LowBeam, white);
    beam(low, engine::LightType::Spot, white, 1.2f, 35.0f, 60.0f, {6, 0, 0});
    VKT_Light& high = lamp(left ? "HighBeamLeft" : "HighBeamRight", chassis, parts.small_lamp, parts.head_lens,
                           {sx * (side - 0.58f), y, zf}, T::HighBeam, white);
    beam(high, engine::LightType::Spot, white, 2.0f, 90.0f, 30.0f, {1, 0, 0});
    lamp(left ? "IndicatorFrontLeft" : "IndicatorFrontRight", chassis, parts.small_lamp, parts.amber_lens,
         {sx * (side - 0.1f), y, zf}, left ? T::IndicatorLeft : T::IndicatorRight, amber);
    // Back: brake and tail outboard, reverse inboard, the indicator at the corner.
    VKT_Light& brake = lamp(left ? "BrakeLightLeft" : "BrakeLightRight", chassis, parts.big_lamp, parts.tail_lens,
                            {sx * (side - 0.32f), y, zb}, T::Brake, red);
    beam(brake, engine::LightType::Point, red, 0.6f, 4.0f, 30.0f, {0, 180, 0});
    VKT_Light& reverse = lamp(left ? "ReverseLightLeft" : "ReverseLightRight", chassis, parts.small_lamp,
                              parts.reverse_lens, {sx * (side - 0.58f), y, zb}, T::Reverse, white);
    beam(reverse, engine::LightType::Spot, white, 0.8f, 12.0f, 70.0f, {10, 180, 0});
    lamp(left ? "IndicatorRearLeft" : "IndicatorRearRight", chassis, parts.small_lamp, parts.amber_lens,
         {sx * (side - 0.1f), y, zb}, left ? T::IndicatorLeft : T::IndicatorRight, amber);
  }

  // Exhaust: the pipe, with smoke and flame systems turned so that their up axis points out of it
  // (backwards, -Z of the car).
  engine::SceneObject& pipe = mesh_object("Exhaust", root, parts.pipe, parts.pipe_metal,
                                          {-(hx - 0.35f), b.clearance + 0.06f, -hz - 0.06f});
  auto& exhaust = pipe.add_component<VKT_Exhaust>();
  // Both systems sit just behind the pipe's mouth, start silent, and blow out of it.
  auto pipe_particles = [&pipe](const char* name) -> engine::ParticleSystem& {
    engine::SceneObject& o = engine::create_object(name, &pipe);
    o.node().set_local_position({0, 0, -0.1f});
    o.node().set_local_euler_angles({-90, 0, 0});
    auto& ps = o.add_component<engine::ParticleSystem>();
    ps.emission_enabled = false;
    return ps;
  };
  auto& smoke = pipe_particles("ExhaustSmoke");
  smoke.rate = 0.0f;
  smoke.lifetime = 1.1f;
  smoke.speed = 1.0f;
  smoke.spread = 0.35f;
  smoke.gravity = -0.4f;  // warm: drifts up a little
  smoke.size = 0.1f;
  smoke.start_color = {0.55f, 0.55f, 0.58f, 0.28f};
  smoke.end_color = {0.75f, 0.75f, 0.78f, 0.0f};
  smoke.max_particles = 60;
  exhaust.smoke = smoke;
  auto& flame = pipe_particles("ExhaustFlame");
  flame.lifetime = 0.09f;
  flame.speed = 5.0f;
  flame.spread = 0.15f;
  flame.gravity = 0.0f;
  flame.size = 0.09f;
  flame.start_color = {1.0f, 0.85f, 0.35f, 1.0f};
  flame.end_color = {1.0f, 0.25f, 0.0f, 0.0f};
  flame.max_particles = 32;
  exhaust.flame = flame;

  root.add_component<VKT_Skidmarks>().width = b.tyre_w;
  if (!chassis.get_component<VKT_Chassis>()) chassis.add_component<VKT_Chassis>();
}

void build_car(const VehicleSpec& s, const Built& parts, engine::SceneObject& root) {
  const BodyShape b = shape_of(s);
  root.set_name(s.object);

  // Body: a box collider per hull part on the car's own object, then the rigid body.
  // Steel scraping on stone grips: a car sliding along a wall scrubs its speed off, and nothing of
  // the body bounces (the crumpling takes the energy).
  const engine::PhysicsMaterial metal{kBodyFriction, 0.0f};
  auto& hull_box = root.add_component<engine::BoxCollider>(Vec3{s.width_m, b.hull_h, s.length_m});
  hull_box.set_center({0, b.clearance + b.hull_h / 2, 0});
  hull_box.set_material(metal);
  auto& cabin_box = root.add_component<engine::BoxCollider>(Vec3{s.width_m - 0.3f, b.cabin_h, 0.8f * b.cabin_len});
  cabin_box.set_center({0, b.clearance + b.hull_h + b.cabin_h / 2, b.cabin_back});
  cabin_box.set_material(metal);
  auto& body = root.add_component<engine::RigidBody>();
  body.set_mass(s.mass_kg);
  body.set_drag(0.02f);
  body.set_angular_drag(0.1f);

  // The controller, tuned from the vehicle's entry.
  auto& car = root.add_component<VKT_CarControllerV3>();
  car.maxspeed = s.maxspeed_kmh;
  car.engineTorque = s.engineTorque_Nm;
  car.totalGears = s.totalGears;
  car._wheelTypeChoise = s.drive;
  car.biasedWheelTorque = s.rear_torque_percent;
  car.brakeTorque = s.brakeTorque_Nm;

  // Centre of mass: low (at the wheel centres) and a touch forward, for a stable car.
  engine::SceneObject& com = engine::create_object("COM", &root);
  com.node().set_local_position({0, s.wheel_radius_m, 0.05f * s.wheelbase_m});
  car.COM = com;

  // The leaning body part with the body, glass and steering-wheel models.
  engine::SceneObject& chassis = engine::create_object("chassis", &root);
  car.chassis = chassis;
  mesh_object("Body", chassis, parts.body, parts.materials.body, {0, 0, 0});
  mesh_object("Glass", chassis, parts.glass, parts.materials.glass, {0, 0, 0});
  mesh_object("WheelArches", chassis, parts.arches, parts.arch_lining, {0, 0, 0});
  const float wheel_y = b.clearance + b.hull_h + 0.1f * b.cabin_h;
  const float wheel_z = b.cabin_back + 0.25f * b.cabin_len;
  engine::SceneObject& steering =
      mesh_object("SteeringWheel", chassis, parts.steering, parts.materials.wheels, {-0.35f, wheel_y, wheel_z});
  car.SteeringWheel = steering;

  // Wheel models, then their physics wheels, on the track (the tyres reach out to the body's sides,
  // see shape_of). Each model sits at its wheel's mount, the wheel centre at full bump; on its
  // springs the car settles until the wheels hang 5 cm lower, each centre a radius above the ground.
  const float hx = s.track_m / 2, hz = s.wheelbase_m / 2, y = s.wheel_radius_m + 0.05f;
  struct W {
    const char* name;
    Vec3 at;
    engine::Ref<engine::SceneObject>* field;
  } wheels[] = {{"FrontLeftWheel", {-hx, y, hz}, &car.FrontLeftWheelTransform},
                {"FrontRightWheel", {hx, y, hz}, &car.FrontRightWheelTransform},
                {"RearLeftWheel", {-hx, y, -hz}, &car.RearLeftWheelTransform},
                {"RearRightWheel", {hx, y, -hz}, &car.RearRightWheelTransform}};
  for (const W& w : wheels) *w.field = mesh_object(w.name, root, parts.wheel, parts.materials.wheels, w.at);
  car.CreateWheelColliders();

  // Springs for this car's weight: 5 cm of sag from the middle of the travel, about a third of
  // critical damping. (CreateWheelColliders' stock spring would leave a heavy car on its stops.)
  const float corner = s.mass_kg / 4.0f;
  const float spring = corner * 9.81f / 0.05f;
  const float damper = 0.35f * 2.0f * std::sqrt(spring * corner);
  for (VKT_WheelCollider* w : root.get_components_in_children<VKT_WheelCollider>(true))
    if (engine::PhysicsWheel* pw = w->WheelCollider()) {
      pw->suspension_spring = {spring, damper, 0.5f};
      pw->radius = s.wheel_radius_m;
    }

  // Number plates.
  for (const auto& [name, z, yaw] : {std::tuple{"PlateFront", s.length_m / 2 + 0.01f, 0.0f},
                                     std::tuple{"PlateBack", -s.length_m / 2 - 0.01f, 180.0f}}) {
    engine::SceneObject& plate =
        mesh_object(name, chassis, parts.plate, parts.materials.glass, {0, b.clearance + 0.35f * b.hull_h, z});
    plate.set_tag(name);
    plate.node().set_local_euler_angles({0, yaw, 0});
    plate.get_component<engine::Renderer>()->set_material(engine::Material::make("Plate", {0.95f, 0.95f, 0.9f, 1}));
    auto& text = plate.add_component<engine::Text3D>();
    text.text = "DT " + std::to_string(s.number);
    text.character_size = 0.09f;
  }

  add_effects(s, b, parts, root, chassis);
}

}  // namespace

bool parse_vehicles(const json& doc, std::vector<VehicleSpec>& out, std::string& error) {
  if (!doc.is_object() || !doc.contains("vehicles") || !doc["vehicles"].is_array() || doc["vehicles"].empty()) {
    error = "vehicles: expected a list of vehicles";
    return false;
  }
  std::vector<VehicleSpec> specs;
  const json& list = doc["vehicles"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    VehicleSpec s;
    std::string what;
    const std::string where = "vehicles[" + std::to_string(i) + "]";
    if (!read_vehicle(list[i], s, what)) {
      const std::string id = list[i].is_object() && list[i].contains("number") && list[i]["number"].is_number()
                                 ? " (number " + std::to_string(list[i]["number"].get<int>()) + ")"
                                 : "";
      error = where + id + "." + what;
      return false;
    }
    if (s.number != static_cast<int>(i) + 1) {
      error = where + " (number " + std::to_string(s.number) + ").number: expected " + std::to_string(i + 1) +
              " (vehicles are listed in number order from 1)";
      return false;
    }
    specs.push_back(std::move(s));
  }
  out = std::move(specs);
  return true;
}

const std::vector<VehicleSpec>& vehicle_specs() {
  static const std::vector<VehicleSpec> specs = [] {
    json doc;
    std::string error;
    std::vector<VehicleSpec> s;
    if (!engine::load_content_json(kFile, doc, error)) engine::content_error(kFile, error);
    if (!parse_vehicles(doc, s, error)) engine::content_error(kFile, error);
    return s;
  }();
  return specs;
}

int vehicle_count() { return static_cast<int>(vehicle_specs().size()); }

const VehicleSpec& vehicle_spec(int number) {
  if (number < 1 || number > vehicle_count())
    engine::content_error(kFile, "no vehicle number " + std::to_string(number) + " (1.." +
                                     std::to_string(vehicle_count()) + ")");
  return vehicle_specs()[static_cast<std::size_t>(number - 1)];
}

static const Built& built(int number) {
  const VehicleSpec& s = vehicle_spec(number);  // checks the number
  auto& c = cache();
  if (c.empty()) c.resize(static_cast<std::size_t>(vehicle_count()));
  Built& b = c[static_cast<std::size_t>(number - 1)];
  if (b.tmpl) return b;
  const BodyShape shape = shape_of(s);
  b.materials.body = engine::Material::make(s.object + " Body", {s.body_color, 1.0f});
  b.materials.body->metallic = 0.4f;
  b.materials.body->smoothness = 0.6f;
  b.materials.wheels = engine::Material::make(s.object + " Wheels", {0.08f, 0.08f, 0.09f, 1});
  b.materials.glass = engine::Material::make(s.object + " Glass", {0.15f, 0.2f, 0.25f, 0.55f}, engine::MaterialLook::Glass);
  b.body = body_mesh(s, shape);
  b.glass = glass_mesh(s, shape);
  b.wheel = wheel_mesh(s.wheel_radius_m, shape.tyre_w);
  b.arches = arches_mesh(s, shape);
  b.steering = box_mesh("Steering Wheel", {0.36f, 0.36f, 0.04f});
  b.plate = box_mesh("Plate", {0.52f, 0.12f, 0.01f});
  b.big_lamp = box_mesh("Lamp", {0.3f, 0.1f, 0.03f});
  b.small_lamp = box_mesh("Small Lamp", {0.14f, 0.08f, 0.03f});
  b.pipe = box_mesh("Exhaust Pipe", {0.09f, 0.09f, 0.2f});
  b.head_lens = engine::Material::make(s.object + " Head Lens", {0.85f, 0.86f, 0.82f, 1});
  b.head_lens->smoothness = 0.9f;
  b.tail_lens = engine::Material::make(s.object + " Tail Lens", {0.38f, 0.03f, 0.03f, 1});
  b.amber_lens = engine::Material::make(s.object + " Indicator Lens", {0.55f, 0.32f, 0.05f, 1});
  b.reverse_lens = engine::Material::make(s.object + " Reverse Lens", {0.75f, 0.75f, 0.75f, 1});
  b.pipe_metal = engine::Material::make(s.object + " Exhaust Pipe", {0.35f, 0.35f, 0.37f, 1});
  b.pipe_metal->metallic = 0.8f;
  b.arch_lining = engine::Material::make(s.object + " Wheel Arches", {0.05f, 0.05f, 0.055f, 1});
  const Built* parts = &b;
  const VehicleSpec* spec = &s;
  b.tmpl = engine::Template{s.object, [parts, spec](engine::SceneObject& root) { build_car(*spec, *parts, root); }};
  return b;
}

const engine::Template& vehicle_template(int number) { return built(number).tmpl; }
const VehicleMaterials& vehicle_materials(int number) { return built(number).materials; }
