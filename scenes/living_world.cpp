/*
 * Turns the living-world entries of a level file into street lamps, a trailer, traffic on a lane
 * network and lighting rigs. register_level_types ties each entry type to a reader, which checks
 * the entry and returns a step for the build. Lamps and the trailer are built in their steps;
 * lanes, junctions, speed zones and traffic are gathered in LivingBuild, whose finish loads the
 * network first and then spawns cars on it. Lighting rigs are kept as templates that read the
 * shared lamp list and lamp-head material when spawned, so the lamps must exist by then.
 */
#include "scenes/living_world.h"

#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/platform/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/content.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "scenes/car_factory.h"
#include "vkt/scene_kit.h"
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/lane_network.h"
#include "vkt/traffic_recycler.h"
#include "vkt/trailer.h"
#include "vkt/wheel_collider.h"
#include "world/lighting_rig.h"
#include "world/night_mode.h"
#include "world/recovery.h"
#include "world/toggles.h"
#include "world/trailer_hitch.h"

using engine::Vec3;
using nlohmann::json;
namespace kit = scene_kit;

namespace living_world {

namespace {

constexpr const char* kFile = "levels/open_world_living.json";

[[noreturn]] void bad(const std::string& what) { engine::content_error(kFile, what); }

// A malformed value ends in bad, which does not return, so callers need no check. where names the
// entry in the message.
Vec3 vec3(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
    bad(where + ": expected [a, b, c]");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}
Vec3 xz(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) bad(where + ": expected [x, z]");
  return {j[0].get<float>(), 0.0f, j[1].get<float>()};
}
// A missing key gives the fallback, while a key of the wrong type is a content error rather than a
// silent default.
float number(const json& j, const char* key, float fallback, const std::string& where) {
  if (!j.contains(key)) return fallback;
  if (!j[key].is_number()) bad(where + "." + key + ": expected a number");
  return j[key].get<float>();
}

// The street lamps' heads: one material, dark by day; the rigs switch it.
std::shared_ptr<engine::Material>& lamp_heads() {
  static std::shared_ptr<engine::Material> m;
  return m;
}
struct LampPost {
  Vec3 head;  // world position of the lamp head
};
// Filled by add_street_lamp and read when a lighting rig is spawned, to put one beam under each
// head. LivingBuild's constructor empties it, so lamps of an earlier level do not leave beams
// behind.
std::vector<LampPost>& lamp_posts() {
  static std::vector<LampPost> posts;
  return posts;
}

}  // namespace

// --- street lamps ---------------------------------------------------------------------------

namespace {
std::shared_ptr<engine::Material> pole_material() {
  static auto m = engine::Material::make("lamp post", {0.24f, 0.25f, 0.27f, 1});
  return m;
}
}  // namespace

// Builds the lamp under post. The arm reaches along the post's own +z, so yaw 90 points it towards
// +x. With h = 7.5 and arm = 2 the head hangs 7.25 m up and 2 m out from the pole.
void add_street_lamp(engine::SceneObject& post, Vec3 at, float yaw, float h, float arm) {
  if (!lamp_heads()) lamp_heads() = engine::Material::make("lamp head", {0.80f, 0.78f, 0.70f, 1});
  post.node().set_position(at);
  post.node().set_euler_angles({0, yaw, 0});
  kit::box("Pole", &post, {0, h * 0.5f, 0}, {0.18f, h, 0.18f}, pole_material());
  kit::box("Arm", &post, {0, h - 0.1f, arm * 0.5f}, {0.1f, 0.1f, arm}, pole_material());
  auto& head = kit::box("Head", &post, {0, h - 0.25f, arm}, {0.35f, 0.15f, 0.7f}, lamp_heads());
  head.get_component<engine::Renderer>()->cast_shadows = false;
  post.add_component<engine::BoxCollider>(Vec3{0.2f, h, 0.2f}).set_center({0, h * 0.5f, 0});
  // Stored in world space, so the post must be placed before this line; a post moved later would
  // leave its beam behind.
  lamp_posts().push_back({head.node().position()});
}

// --- the trailer ----------------------------------------------------------------------------

void build_trailer(const json& entry) {
  const Vec3 at = xz(entry.value("at", json()), "trailer.at");
  const float yaw = number(entry, "yaw_deg", 0.0f, "trailer");
  // A flat-bed on two axles close together (which keeps it standing on its own), a drawbar with
  // the tow eye at its tip.
  constexpr float kBedW = 1.8f, kBedL = 3.0f, kBedY = 0.75f, kBedH = 0.3f;
  // The axles lie 0.45 m either side of the middle, 0.9 m apart, which leaves 0.3 m between tyres
  // of 0.6 m diameter. The tow eye ends up 2.8 m ahead of the middle: half the bed plus the
  // drawbar.
  constexpr float kWheelR = 0.3f, kAxle = 0.45f, kDrawbar = 1.3f, kEyeY = 0.45f;
  auto steel = engine::Material::make("trailer", {0.35f, 0.38f, 0.42f, 1});
  auto deck = engine::Material::make("trailer deck", {0.55f, 0.42f, 0.28f, 1});
  auto tyre = engine::Material::make("trailer tyre", {0.1f, 0.1f, 0.11f, 1});

  auto& t = engine::create_object("Trailer");
  t.set_tag("Trailer");
  t.node().set_position(at + Vec3{0, 0.05f, 0});
  t.node().set_euler_angles({0, yaw, 0});
  kit::box("Deck", &t, {0, kBedY, 0}, {kBedW, kBedH, kBedL}, deck);
  for (float sx : {-1.0f, 1.0f}) {
    kit::box("Side", &t, {sx * (kBedW * 0.5f - 0.04f), kBedY + 0.3f, 0}, {0.08f, 0.35f, kBedL}, steel);
    kit::box("Fender", &t, {sx * (kBedW * 0.5f + 0.1f), kBedY - 0.05f, 0}, {0.25f, 0.06f, 1.6f}, steel);
  }
  kit::box("Headboard", &t, {0, kBedY + 0.35f, kBedL * 0.5f - 0.04f}, {kBedW, 0.45f, 0.08f}, steel);
  const float bar_mid = kBedL * 0.5f + kDrawbar * 0.5f;
  kit::box("Drawbar", &t, {0, (kBedY + kEyeY) * 0.5f - 0.1f, bar_mid}, {0.12f, 0.1f, kDrawbar + 0.2f}, steel);
  kit::box("TowEye", &t, {0, kEyeY, kBedL * 0.5f + kDrawbar}, {0.12f, 0.12f, 0.16f}, steel);
  // One box covers the deck and its sides, from 0.55 m to 1.25 m up; the drawbar and the tow eye
  // lie outside it.
  t.add_component<engine::BoxCollider>(Vec3{kBedW, kBedH + 0.4f, kBedL}).set_center({0, kBedY + 0.15f, 0});
  auto& body = t.add_component<engine::RigidBody>();
  body.set_mass(350.0f);
  body.set_center_of_mass({0, kBedY - 0.2f, 0});
  // Parked, the joint holds the tow eye in place as a jockey wheel would; hitched, it holds it to
  // the car.
  auto& joint = t.add_component<engine::ConfigurableJoint>();
  // The anchor is the tow eye itself. The visible eye, this anchor and the hitch trigger below
  // repeat the same sum, so they have to change together.
  joint.set_anchor({0, kEyeY, kBedL * 0.5f + kDrawbar});
  joint.set_swing_limit(80.0f);
  auto& trailer = t.add_component<VKT_Trailer>();
  trailer.set_enabled(false);
  // Four wheels, two each side; load 350 kg × 9.81 / 4 = 858 N a wheel, sprung to sit 5 cm down.
  const float spring = 858.0f / 0.05f;
  // The spring is 858 / 0.05 = 17160 N/m, and 87.5 kg is a quarter of the 350 kg. Critical damping
  // is 2 * sqrt(17160 * 87.5), about 2451, and 0.35 of it gives about 858 N s/m. A change of the
  // mass has to be carried into the load and this figure by hand.
  const float damper = 0.35f * 2.0f * std::sqrt(spring * 87.5f);
  int k = 0;
  for (float sz : {-1.0f, 1.0f})
    for (float sx : {-1.0f, 1.0f}) {
      const Vec3 c{sx * (kBedW * 0.5f + 0.1f), kWheelR + 0.12f, sz * kAxle};
      auto& model = engine::create_object("TrailerWheelModel" + std::to_string(k), &t);
      model.node().set_local_position(c);
      kit::disc("Tyre", &model, {-0.1f, 0, 0}, kWheelR, 0.2f, tyre).node().set_local_euler_angles({0, 0, 90});
      auto& w = engine::create_object("TrailerWheel" + std::to_string(k), &t);
      w.set_tag("TrailerWheelCollider");
      w.node().set_local_position(c + Vec3{0, 0.1f, 0});
      auto& pw = w.add_component<engine::PhysicsWheel>();
      pw.radius = kWheelR;
      pw.mass = 15.0f;
      pw.suspension_distance = 0.2f;
      pw.suspension_spring = {spring, damper, 0.5f};
      auto& wc = w.add_component<VKT_WheelCollider>();
      wc.wheelModel = &model;
      wc.set_enabled(false);
      ++k;
    }

  // The hitch trigger, where a car's hook comes when it backs up to the tow eye.
  auto& hitch = engine::create_object("TrailerHitch");
  // The trigger is an object of its own, not a child of the trailer, so its place is worked out in
  // world space from the trailer's, which must be set by now. It lies 0.15 m ahead of the tow eye.
  hitch.node().set_position(t.node().transform_point({0, kEyeY, kBedL * 0.5f + kDrawbar + 0.15f}));
  hitch.node().set_euler_angles({0, yaw, 0});
  hitch.add_component<engine::BoxCollider>(Vec3{0.9f, 0.8f, 0.7f}).set_trigger(true);
  hitch.add_component<Titi_AttachCarTrailer>();
}

// --- traffic --------------------------------------------------------------------------------

engine::Template traffic_car(int number, unsigned seed, bool self) {
  // Wraps the factory's build instead of changing the cached template, so the player's version can
  // differ. build is copied into the lambda, which runs at spawn.
  const engine::Template& t = vehicle_template(number);
  return engine::Template{t.name, [build = t.build, seed, self](engine::SceneObject& root) {
    build(root);
    root.set_tag("AICar");
    auto* c = root.get_component<VKT_CarControllerV3>();
    if (!c) return;
    c->playercontrolled = false;
    c->externalController = true;  // before its creation: the engine runs from the start
    c->set_enabled(false);         // until ActivateAICars or SelfActivate starts
    if (self) root.add_component<SelfActivate>();
    else root.add_component<ActivateAICars>();
    root.add_component<VKT_AIDriver>().seed = seed;
  }};
}

// Spawns up to count cars under the traffic root and returns that root, even when there is no lane
// network and so no car. The root is into, else an object already tagged AICars, else a new one.
// LivingBuild::finish calls this once the network is loaded, since the cars are placed on its
// lanes.
engine::SceneObject& build_traffic(const json& entry, engine::SceneObject* into) {
  // The level may already hold the traffic root (the activities switch it by its tag).
  engine::SceneObject* existing = into ? into : engine::find_with_tag("AICars");
  engine::SceneObject& root = existing ? *existing : engine::create_object("AICars");
  root.set_tag("AICars");
  const auto* net = engine::find_component<VKT_LaneNetwork>();
  if (!net || net->lanes.empty()) return root;
  const int count = static_cast<int>(number(entry, "count", 20, "traffic"));
  std::vector<int> vehicles;
  if (entry.contains("vehicles")) {
    for (const auto& v : entry["vehicles"]) {
      if (!v.is_number_integer() || v.get<int>() < 1 || v.get<int>() > vehicle_count())
        bad("traffic.vehicles: " + v.dump() + " is not a vehicle");
      vehicles.push_back(v.get<int>());
    }
  }
  if (vehicles.empty())
    for (int n = 1; n <= vehicle_count(); ++n) vehicles.push_back(n);
  std::vector<Vec3> clear;
  if (entry.contains("clear_of"))
    for (std::size_t i = 0; i < entry["clear_of"].size(); ++i)
      clear.push_back(xz(entry["clear_of"][i], "traffic.clear_of[" + std::to_string(i) + "]"));
  const float clear_r = number(entry, "clear_radius_m", 40.0f, "traffic");
  // Read through a float, which holds whole numbers exactly up to 16777216, above the 1000000 that
  // the level reader allows.
  const unsigned seed = static_cast<unsigned>(number(entry, "seed", 7, "traffic"));
  // Far cars come back round the player (0: they stay where they drive).
  const float recycle_beyond = number(entry, "recycle_beyond_m", 320.0f, "traffic");
  if (recycle_beyond > 0.0f && !root.get_component<VKT_TrafficRecycler>()) {
    auto& r = root.add_component<VKT_TrafficRecycler>();
    r.farDistance = recycle_beyond;
    r.seed = seed;
  }
  // Spread over the lanes: every stride-th lane from a seeded start, in the middle of it.
  const int lanes = static_cast<int>(net->lanes.size());
  // The two max calls guard against dividing by a count of 0 and against a stride of 0 when there
  // are more cars than lanes. 100 lanes and 20 cars give 5; 10 lanes and 20 cars give 1.
  const int stride = std::max(1, lanes / std::max(count, 1));
  int placed = 0;
  // The tries are limited to twice the number of lanes, so a crowded network ends with fewer cars
  // than asked instead of looping on.
  for (int i = 0; placed < count && i < lanes * 2; ++i) {
    // With seed 7, 100 lanes and stride 5 the start is 217, so the lanes run 17, 22, 27 and so on.
    // From i = 100 the i / lanes term adds 1, and the search moves to neighbouring lanes it had
    // passed over.
    const int lane = static_cast<int>((seed * 31u + static_cast<unsigned>(i * stride) + static_cast<unsigned>(i / lanes)) %
                                      static_cast<unsigned>(lanes));
    const float s = net->lanes[static_cast<std::size_t>(lane)].length() * 0.5f;
    const Vec3 p = net->PointAt(lane, s);
    bool ok = true;
    for (const Vec3& c : clear) ok = ok && glm::length(p - c) > clear_r;
    // Tests against the root's present children, which include the cars spawned so far, so a lane
    // drawn twice is refused the second time.
    for (engine::Node* n : root.node().children()) ok = ok && glm::length(n->position() - p) > 25.0f;
    if (!ok) continue;
    const Vec3 d = net->DirectionAt(lane, s);
    // Chosen by cars placed, not by tries, so a refused lane does not skip a vehicle in the
    // rotation.
    const int vehicle = vehicles[static_cast<std::size_t>(placed) % vehicles.size()];
    // Yaw is measured from +z towards +x: a lane heading (1, 0, 0) gives atan2(1, 0), which is 90
    // degrees.
    engine::spawn(traffic_car(vehicle, seed + static_cast<unsigned>(placed) * 7919u, placed % 2 == 1),
                  p + Vec3{0, 0.6f, 0}, engine::euler(0, std::atan2(d.x, d.z) * engine::kRad2Deg, 0), &root);
    ++placed;
  }
  return root;
}

// --- day and night --------------------------------------------------------------------------

namespace {

// Lit windows on the buildings of the level files named (their "building" entries: at, footprint,
// height, base, yaw): one mesh of glowing panes, a pseudo-random share of them lit, each in a tint
// of its own (warm lamps, cooler tubes, a dim one, a blue screen), on the four walls of each block.
// The panes sit on the grid the facade look draws its windows on by day (engine/render/material.h):
// one every 3 m of world x or z, one storey every 3.2 m from 2.2 m up, whole panes only. The
// buildings themselves are merged into the city's chunks, so their sizes are read where they are
// written.
struct Block {
  Vec3 centre;      // of the footprint, on its base
  float w, d, h;    // footprint x, z and height, metres
  float yaw;        // degrees
};

// A file that cannot be loaded is a content error, but an entry that is not a building or has a
// misshapen at or footprint is passed over. Missing fields take defaults: 10 m by 10 m at the
// origin, 10 m high.
std::vector<Block> blocks_of(const std::vector<std::string>& files) {
  std::vector<Block> out;
  for (const std::string& f : files) {
    json doc;
    std::string error;
    if (!engine::load_content_json(f, doc, error)) bad("rigs: windows: " + error);
    for (const auto& e : doc.value("entries", json::array())) {
      if (!e.is_object() || e.value("type", std::string()) != "building") continue;
      const auto at = e.value("at", json::array({0, 0}));
      const auto fp = e.value("footprint", json::array({10, 10}));
      if (!at.is_array() || at.size() != 2 || !fp.is_array() || fp.size() != 2) continue;
      Block b;
      b.centre = {at[0].get<float>(), e.value("base", 0.0f), at[1].get<float>()};
      b.w = fp[0].get<float>();
      b.d = fp[1].get<float>();
      b.h = e.value("height", 10.0f);
      b.yaw = e.value("yaw", 0.0f);
      out.push_back(b);
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<engine::Mesh> lit_window_mesh(const std::vector<std::string>& files, float lit_share);

namespace {

std::shared_ptr<engine::Mesh> window_mesh(const std::vector<Block>& blocks, float lit_share) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = "lit windows";
  // The start value is fixed, so the same blocks in the same order light the same panes on each
  // run. It must not be 0, because the shifts and xors below would then give 0 for ever.
  unsigned h = 2166136261u;
  auto next = [&h] {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return static_cast<float>(h % 1000u) / 1000.0f;
  };
  // What a lit room looks like from outside: mostly warm, some cool, a few dim or screen-blue.
  const engine::Vec4 tints[] = {{1.0f, 1.0f, 1.0f, 1}, {1.0f, 0.86f, 0.62f, 1}, {0.82f, 0.92f, 1.15f, 1},
                        {0.55f, 0.5f, 0.42f, 1}, {0.45f, 0.6f, 1.0f, 1}, {1.1f, 0.95f, 0.75f, 1}};
  // One weight per tint, adding up to 1. tint walks them by subtraction: a draw of 0.6 passes 0.3,
  // leaving 0.3, passes 0.25, leaving 0.05, and stops at the third, the cool one.
  const float weights[] = {0.3f, 0.25f, 0.2f, 0.12f, 0.05f, 0.08f};
  auto tint = [&] {
    float r = next();
    for (std::size_t i = 0; i < std::size(tints); ++i) {
      if (r < weights[i]) return tints[i];
      r -= weights[i];
    }
    return tints[0];
  };
  constexpr float kHalfW = 0.55f, kHalfH = 0.65f, kStep = 3.0f, kStorey = 3.2f, kFirst = 2.2f;
  for (const Block& b : blocks) {
    const engine::Quat q = engine::euler(0, b.yaw, 0);
    // Adds one pane around c with half-extents u and v, given relative to the block's base centre
    // before its yaw is applied. Panes share no vertices, so each keeps its own colour and normal.
    auto quad = [&](Vec3 c, Vec3 u, Vec3 v, Vec3 n, engine::Vec4 colour) {
      const auto base = static_cast<std::uint32_t>(m->vertices.size());
      for (Vec3 p : {c - u - v, c + u - v, c + u + v, c - u + v}) {
        m->vertices.push_back(b.centre + q * p);
        m->normals.push_back(q * n);
        m->colors.push_back(colour);
      }
      for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
    };
    // Faces 0 and 1 look along +z and -z and span the width; 2 and 3 look along +x and -x and span
    // the depth.
    for (int face = 0; face < 4; ++face) {
      const bool along_x = face < 2;
      const float sign = face % 2 ? -1.0f : 1.0f;
      const Vec3 n = along_x ? Vec3{0, 0, sign} : Vec3{sign, 0, 0};
      const Vec3 t = along_x ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
      const float wall = along_x ? b.w : b.d;
      // The extra 0.03 m holds the panes just off the wall, so the two surfaces do not coincide
      // and flicker.
      const float depth = (along_x ? b.d : b.w) * 0.5f + 0.03f;
      // The wall's span in world metres along it (the grid is the world's; a turned block keeps
      // its own centre's grid).
      const float centre = along_x ? b.centre.x : b.centre.z;
      // The range of centres that keeps a whole pane inside the wall. A 10 m wall centred at x =
      // 10 gives 5.55 to 14.45, and the multiples of 3 in it are 6, 9 and 12.
      const float lo = centre - wall * 0.5f + kHalfW, hi = centre + wall * 0.5f - kHalfW;
      // The pane's top has to stay below the roof: a 10 m block gets rows at 2.2, 5.4 and 8.6 m,
      // while the next at 11.8 m is dropped.
      for (float y = kFirst; y + kHalfH < b.h; y += kStorey)
        for (float s = std::ceil(lo / kStep) * kStep; s <= hi; s += kStep) {
          // A dark pane uses one draw and a lit one a second for its tint, so adding or resizing a
          // block can change the pattern of the blocks after it.
          if (next() > lit_share) continue;
          quad(n * depth + t * (s - centre) + Vec3{0, y, 0}, t * kHalfW, Vec3{0, kHalfH, 0}, n, tint());
        }
    }
  }
  m->recalculate_bounds();
  return m;
}

}  // namespace

std::shared_ptr<engine::Mesh> lit_window_mesh(const std::vector<std::string>& files, float lit_share) {
  return window_mesh(blocks_of(files), lit_share);
}

namespace {

struct RigStyle {
  std::shared_ptr<engine::Material> sky;
  engine::Template rig;
};

// Checks and builds the sky at once, while the rest of r is read inside the template, each time
// the rig is spawned. r and where are copied into the lambda for that, and a wrong value there
// shows up as a content error at the spawn.
RigStyle rig_style(const json& r, const std::string& name, const std::string& template_name) {
  const std::string where = "rigs." + name;
  if (!r.is_object()) bad(where + ": expected an object");
  RigStyle out;
  const json sky = r.value("sky", json::object());
  out.sky = engine::Material::make(name + " sky", {0, 0, 0, 1}, engine::MaterialLook::Sky);
  const Vec3 horizon = vec3(sky.value("horizon", json::array({0.7, 0.8, 0.9})), where + ".sky.horizon");
  out.sky->color = {horizon, 1.0f};
  out.sky->emission = vec3(sky.value("zenith", json::array({0.3, 0.5, 0.9})), where + ".sky.zenith");
  out.sky->stars = number(sky, "stars", 0.0f, where + ".sky");
  out.rig = engine::Template{template_name, [r, where](engine::SceneObject& root) {
    auto& look = root.add_component<LightingRig>();
    look.fogColor = vec3(r.value("fog_color", json::array({0.7, 0.78, 0.88})), where + ".fog_color");
    look.clearColor = vec3(r.value("clear_color", json::array({0.45, 0.62, 0.85})), where + ".clear_color");
    look.ambientColor = vec3(r.value("ambient_color", json::array({0.45, 0.48, 0.55})), where + ".ambient_color");
    look.fogStart = number(r, "fog_start_m", 150.0f, where);
    look.fogEnd = number(r, "fog_end_m", 700.0f, where);
    look.lampHeads = lamp_heads();
    if (r.contains("sun")) {
      const json& s = r["sun"];
      auto& sun = engine::create_object("Sun", &root);
      sun.node().set_euler_angles(vec3(s.value("euler", json::array({50, -35, 0})), where + ".sun.euler"));
      auto& l = sun.add_component<engine::Light>();
      l.color = vec3(s.value("color", json::array({1, 1, 1})), where + ".sun.color");
      l.intensity = number(s, "intensity", 1.0f, where + ".sun");
      l.shadows = s.value("shadows", false);
    }
    // The key's presence is the switch: a rig without street_lamps leaves lampsLit and lampGlow at
    // their defaults and makes no beams.
    if (r.contains("street_lamps")) {
      const json& s = r["street_lamps"];
      look.lampsLit = true;
      look.lampGlow = vec3(s.value("glow", json::array({1.0, 0.85, 0.55})), where + ".street_lamps.glow");
      const Vec3 colour = vec3(s.value("color", json::array({1.0, 0.82, 0.55})), where + ".street_lamps.color");
      const float intensity = number(s, "intensity", 2.0f, where + ".street_lamps");
      const float range = number(s, "range_m", 22.0f, where + ".street_lamps");
      const float angle = number(s, "spot_angle", 120.0f, where + ".street_lamps");
      auto& beams = engine::create_object("LampBeams", &root);
      // Uses the lamps known at the moment of the spawn. Each beam starts 0.2 m below the head's
      // centre, which is clear of its 0.15 m high box.
      for (const LampPost& p : lamp_posts()) {
        auto& b = engine::create_object("LampBeam", &beams);
        b.node().set_position(p.head - Vec3{0, 0.2f, 0});
        b.node().set_euler_angles({90, 0, 0});  // straight down
        auto& l = b.add_component<engine::Light>();
        l.type = engine::LightType::Spot;
        l.color = colour;
        l.intensity = intensity;
        l.range = range;
        l.spot_angle = angle;
      }
    }
    if (r.contains("windows")) {
      const json& w = r["windows"];
      auto glow = engine::Material::make("lit window", {0.2f, 0.2f, 0.2f, 1}, engine::MaterialLook::Emissive);
      glow->emission = vec3(w.value("color", json::array({1.0, 0.78, 0.45})), where + ".windows.color");
      auto& o = engine::create_object("LitWindows", &root);
      std::vector<std::string> files;
      for (const auto& f : w.value("buildings_from", json::array({"levels/open_world_city.json"})))
        if (f.is_string()) files.push_back(f.get<std::string>());
      o.add_component<engine::MeshHolder>(lit_window_mesh(files, number(w, "lit_share", 0.4f, where + ".windows")));
      auto& rend = o.add_component<engine::Renderer>();
      rend.set_material(glow);
      rend.cast_shadows = false;
    }
  }};
  return out;
}

}  // namespace

void add_hud_controls(engine::SceneObject& hud) {
  auto* nmp = engine::find_component<NightMode>();
  auto* rep = engine::find_component<RepairCar>();
  // The buttons need both components, which a night_mode entry adds together; in a scene without
  // them the HUD is left as it is.
  if (!nmp || !rep) return;
  NightMode& nm = *nmp;
  RepairCar& repair = *rep;
  engine::SceneObject* hudp = &hud;
  // Beside the pause control, in the options that cut-scenes hide.
  engine::SceneObject* options = nullptr;
  for (engine::Node* n : hudp->node().children())
    if (n->object().tag() == "OptionsButton") options = &n->object();
  engine::SceneObject& parent = options ? *options : *hudp;
  engine::Ref<NightMode> r(nm);
  engine::Ref<RepairCar> rr(repair);
  auto& night = kit::button("SetNight", parent, {0, 0}, {170, 0}, {150, 90}, "NIGHT", kit::kNeutral, [r] { if (r) r->SetNight(); }, 30);
  auto& day = kit::button("SetDay", parent, {0, 0}, {340, 0}, {150, 90}, "DAY", kit::kBlue, [r] { if (r) r->SetDay(); }, 30);
  // The control of the mode that is on is lit, the other one is the choice.
  nm.add_switch_listener([nb = engine::Ref<engine::Button>(night), db = engine::Ref<engine::Button>(day)](bool is_night) {
    const auto light = [](const engine::Ref<engine::Button>& b, bool on) {
      if (!b) return;
      b->color = on ? kit::kBlue : kit::kNeutral;
      if (auto* img = b->object().get_component<engine::Image>()) img->color = b->color;
    };
    light(nb, is_night);
    light(db, !is_night);
  });
  kit::button("RepairTheCar", parent, {0, 0}, {510, 0}, {170, 90}, "REPAIR", kit::kGo, [rr] { if (rr) rr->RepairTheCar(); }, 30);
}

// --- level entry types ----------------------------------------------------------------------

namespace {

using engine::level::Build;
using engine::level::BuildStep;
using engine::level::Entry;

// A level's vec2 is a ground position, so its y is world z. The xz reader above takes this form
// back.
json xz_json(engine::Vec2 v) { return json::array({v.x, v.y}); }
json rgb_json(engine::Vec4 c) { return json::array({c.r, c.g, c.b}); }

// What the living world's entries of one level build gather, put together once every entry is
// built: the lane network (lane and junction ids turned into indices), then the traffic on it.
struct LivingBuild : engine::level::SharedState {
  struct LaneEntry {
    std::string id;
    json points;
    float speed_kmh = 50;
    std::vector<std::string> next;
    std::string junction;
  };
  std::vector<LaneEntry> lanes;
  std::vector<std::pair<std::string, json>> junctions;
  json zones = json::array();
  struct Traffic {
    engine::SceneObject* root = nullptr;
    json entry;
    std::vector<std::string> clear_of;
  };
  std::vector<Traffic> traffic;
  std::map<std::string, RigStyle> rigs;

  // Runs when the first step of a build asks for the shared state. The lamp step therefore asks
  // for it before adding its lamp; otherwise a later creation would clear lamps already recorded.
  LivingBuild() { lamp_posts().clear(); }

  // The network comes first because build_traffic looks it up in the scene. A lane may name one
  // further down the file, so both index maps are filled before a name is resolved.
  void finish(Build& b) override {
    if (!lanes.empty()) {
      std::map<std::string, int> lane_index, junction_index;
      for (std::size_t i = 0; i < lanes.size(); ++i) lane_index[lanes[i].id] = static_cast<int>(i);
      json doc = {{"lanes", json::array()}, {"junctions", json::array()}, {"speed_zones", zones}};
      for (std::size_t i = 0; i < junctions.size(); ++i) {
        junction_index[junctions[i].first] = static_cast<int>(i);
        doc["junctions"].push_back(junctions[i].second);
      }
      for (const LaneEntry& l : lanes) {
        json j = {{"points", l.points}, {"speed_kmh", l.speed_kmh}, {"next", json::array()}};
        // The index is the lane's place in the list: for lanes a, b and c, a next of b and c
        // becomes [1, 2]. at throws on an unknown id, so the names have to be settled by now.
        for (const std::string& n : l.next) j["next"].push_back(lane_index.at(n));
        if (!l.junction.empty()) j["junction"] = junction_index.at(l.junction);
        doc["lanes"].push_back(j);
      }
      auto& o = engine::create_object("LaneNetwork");
      std::string error;
      if (!o.add_component<VKT_LaneNetwork>().Load(doc, error)) engine::log_error(b.file() + ": lanes: " + error);
    }
    for (Traffic& t : traffic) {
      json entry = t.entry;
      entry["clear_of"] = json::array();
      // Ids are turned into positions here, after the entries are built; an id without an object
      // is passed over.
      for (const std::string& id : t.clear_of)
        if (engine::SceneObject* o = b.object(id)) {
          const Vec3 p = o->node().position();
          entry["clear_of"].push_back(json::array({p.x, p.z}));
        }
      build_traffic(entry, t.root);
    }
  }
};

// Keeps the lane for finish instead of building it, since next may name a lane that comes later.
// The points lose their height: just x and z are kept.
BuildStep read_lane(Entry& e) {
  LivingBuild::LaneEntry l;
  l.id = e.id();
  if (l.id.empty()) e.error("a lane needs an \"id\" (other lanes name it in \"next\")");
  for (const Vec3& p : e.points("points", 2)) l.points.push_back(json::array({p.x, p.z}));
  l.speed_kmh = static_cast<float>(e.number("speed_kmh", 1, 300, 50));
  l.next = e.has("next") ? e.refs("next", "lane", 0) : std::vector<std::string>{};
  l.junction = e.ref("junction", "junction", "");
  return [l](Build& b, engine::SceneObject&) { b.shared<LivingBuild>().lanes.push_back(l); };
}

BuildStep read_junction(Entry& e) {
  const engine::Vec2 at = e.vec2("at");
  const double r = e.number("radius", 1, 200, 9);
  const std::string id = e.id();
  if (id.empty()) e.error("a junction needs an \"id\" (lanes name it)");
  return [=](Build& b, engine::SceneObject&) {
    b.shared<LivingBuild>().junctions.emplace_back(id, json{{"at", xz_json(at)}, {"radius_m", r}});
  };
}

BuildStep read_speed_zone(Entry& e) {
  const engine::Vec2 at = e.vec2("at");
  const double r = e.number("radius", 1, 5000);
  const double limit = e.number("limit_kmh", 1, 300);
  return [=](Build& b, engine::SceneObject&) {
    b.shared<LivingBuild>().zones.push_back({{"centre", xz_json(at)}, {"radius_m", r}, {"limit_kmh", limit}});
  };
}

BuildStep read_street_lamp(Entry& e) {
  const engine::Vec2 at = e.vec2("at");
  const float yaw = static_cast<float>(e.number("yaw", -3600, 3600, 0));
  const float h = static_cast<float>(e.number("height", 2, 30, 7.5));
  const float arm = static_cast<float>(e.number("arm", 0, 10, 2.0));
  return [=](Build& b, engine::SceneObject& self) {
    b.shared<LivingBuild>();  // the lamp list starts empty with each build
    add_street_lamp(self, {at.x, 0, at.y}, yaw, h, arm);
  };
}

BuildStep read_trailer(Entry& e) {
  const engine::Vec2 at = e.vec2("at");
  const double yaw = e.number("yaw", -3600, 3600, 0);
  // The position and yaw go through the JSON form that build_trailer reads, whose key for the
  // angle is yaw_deg. The trailer is created apart from the entry's own object.
  return [=](Build&, engine::SceneObject&) { build_trailer({{"at", xz_json(at)}, {"yaw_deg", yaw}}); };
}

BuildStep read_traffic(Entry& e) {
  json entry;
  // The keys written here are those build_traffic reads, such as clear_radius_m for the level's
  // clear_radius. Rename them together, because number falls back silently when a key is missing.
  entry["count"] = e.integer("count", 0, 200, 20);
  const int first = e.integer("first_vehicle", 1, 1000, 1);
  const int last = e.integer("last_vehicle", 1, 1000, 15);
  if (e.ok() && last < first) e.error("\"last_vehicle\" is below \"first_vehicle\"");
  entry["vehicles"] = json::array();
  for (int n = first; n <= last; ++n) entry["vehicles"].push_back(n);
  entry["seed"] = e.integer("seed", 0, 1000000, 7);
  entry["clear_radius_m"] = e.number("clear_radius", 0, 1000, 40);
  entry["recycle_beyond_m"] = e.number("recycle_beyond", 0, 5000, 320);
  const std::vector<std::string> clear = e.has("clear_of") ? e.refs("clear_of", "", 0) : std::vector<std::string>{};
  return [=](Build& b, engine::SceneObject& self) {
    b.shared<LivingBuild>().traffic.push_back({&self, entry, clear});
  };
}

BuildStep read_lighting_rig(Entry& e) {
  json r;
  r["sky"] = {{"horizon", rgb_json(e.colour("horizon"))}, {"zenith", rgb_json(e.colour("zenith"))},
              {"stars", e.number("stars", 0, 1, 0)}};
  r["sun"] = {{"euler", [&] { const Vec3 v = e.vec3("sun_rotation", 3600.0f); return json::array({v.x, v.y, v.z}); }()},
              {"color", rgb_json(e.colour("sun_colour", {1, 1, 1, 1}))},
              {"intensity", e.number("sun_intensity", 0, 100, 1)},
              {"shadows", e.flag("sun_shadows", false)}};
  r["fog_color"] = rgb_json(e.colour("fog_colour"));
  r["clear_color"] = rgb_json(e.colour("clear_colour"));
  r["ambient_color"] = rgb_json(e.colour("ambient_colour"));
  r["fog_start_m"] = e.number("fog_start", 0, 100000, 150);
  r["fog_end_m"] = e.number("fog_end", 0, 100000, 700);
  // Left out of r when the flag is off, as rig_style goes by the key's presence; the windows below
  // work the same way.
  if (e.flag("street_lamps", false))
    r["street_lamps"] = {{"color", rgb_json(e.colour("lamp_colour", {1.0f, 0.82f, 0.55f, 1}))},
                         {"intensity", e.number("lamp_intensity", 0, 100, 2)},
                         {"range_m", e.number("lamp_range", 1, 200, 22)},
                         {"spot_angle", e.number("lamp_angle", 1, 179, 120)},
                         {"glow", rgb_json(e.colour("lamp_glow", {1.0f, 0.85f, 0.55f, 1}))}};
  if (e.flag("windows", false))
    r["windows"] = {{"color", rgb_json(e.colour("window_colour", {1.0f, 0.78f, 0.45f, 1}))},
                    {"lit_share", e.number("window_share", 0, 1, 0.4)},
                    {"buildings_from", json::array({"levels/" + e.text("windows_on", "open_world_city.json")})}};
  const std::string id = e.id(), tmpl = e.text("template");
  if (id.empty()) e.error("a lighting rig needs an \"id\" (night_mode names it)");
  // Rigs are filed under the entry's id, the name a night_mode entry uses, and stay templates
  // until something spawns them.
  return [=](Build& b, engine::SceneObject&) { b.shared<LivingBuild>().rigs[id] = rig_style(r, id, tmpl); };
}

BuildStep read_night_mode(Entry& e) {
  const std::string day = e.ref("day", "lighting_rig"), night = e.ref("night", "lighting_rig");
  return [=](Build& b, engine::SceneObject& self) {
    auto& nm = self.add_component<NightMode>();
    self.add_component<RepairCar>();
    engine::Ref<NightMode> ref(nm);
    // The rigs are fetched in a link step, not here, so that they may stand after night_mode in
    // the file.
    b.link([ref, day, night](Build& bb) {
      auto& rigs = bb.shared<LivingBuild>().rigs;
      // count is asked first because operator[] would insert an empty rig for an unknown id. If
      // either rig is missing, none of the four fields is set.
      if (!ref || !rigs.count(day) || !rigs.count(night)) return;
      ref->SkyDay = rigs[day].sky;
      ref->LightDay = rigs[day].rig;
      ref->SkyNight = rigs[night].sky;
      ref->LightNight = rigs[night].rig;
    });
  };
}

}  // namespace

void register_level_types(engine::level::Registry& r) {
  // Some of these names are also what the readers pass to ref and refs (lane, junction,
  // lighting_rig), so a renamed type has to be changed there too.
  r.add("lane", read_lane);
  r.add("junction", read_junction);
  r.add("speed_zone", read_speed_zone);
  r.add("street_lamp", read_street_lamp);
  r.add("trailer", read_trailer);
  r.add("traffic", read_traffic);
  r.add("lighting_rig", read_lighting_rig);
  r.add("night_mode", read_night_mode);
}

}  // namespace living_world
