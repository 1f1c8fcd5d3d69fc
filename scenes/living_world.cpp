#include "scenes/living_world.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/content.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "scenes/scene_kit.h"
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/lane_network.h"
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

Vec3 vec3(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number())
    bad(where + ": expected [a, b, c]");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}
Vec3 xz(const json& j, const std::string& where) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) bad(where + ": expected [x, z]");
  return {j[0].get<float>(), 0.0f, j[1].get<float>()};
}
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
std::vector<LampPost>& lamp_posts() {
  static std::vector<LampPost> posts;
  return posts;
}

}  // namespace

// --- lanes ----------------------------------------------------------------------------------

void build_lanes(const json& lanes_doc, const json& zones) {
  auto& o = engine::create_object("LaneNetwork");
  auto& net = o.add_component<VKT_LaneNetwork>();
  json doc = lanes_doc;
  if (zones.is_array()) doc["speed_zones"] = zones;
  std::string error;
  if (!net.Load(doc, error)) bad(error);
}

// --- street lamps ---------------------------------------------------------------------------

void build_street_lamps(const json& lamps, const json& style) {
  if (!lamps.is_array()) bad("street_lamps: expected a list");
  const float h = number(style, "height_m", 7.5f, "street_lamp");
  const float arm = number(style, "arm_m", 2.0f, "street_lamp");
  auto pole = engine::Material::make("lamp post", {0.24f, 0.25f, 0.27f, 1});
  lamp_heads() = engine::Material::make("lamp head", {0.80f, 0.78f, 0.70f, 1});
  lamp_posts().clear();
  auto& root = engine::create_object("StreetLamps");
  for (std::size_t i = 0; i < lamps.size(); ++i) {
    const std::string where = "street_lamps[" + std::to_string(i) + "]";
    const Vec3 at = xz(lamps[i].value("at", json()), where + ".at");
    const float yaw = number(lamps[i], "yaw", 0.0f, where);
    auto& post = engine::create_object("StreetLamp", &root);
    post.node().set_position(at);
    post.node().set_euler_angles({0, yaw, 0});
    kit::box("Pole", &post, {0, h * 0.5f, 0}, {0.18f, h, 0.18f}, pole);
    kit::box("Arm", &post, {0, h - 0.1f, arm * 0.5f}, {0.1f, 0.1f, arm}, pole);
    auto& head = kit::box("Head", &post, {0, h - 0.25f, arm}, {0.35f, 0.15f, 0.7f}, lamp_heads());
    head.get_component<engine::Renderer>()->cast_shadows = false;
    post.add_component<engine::BoxCollider>(Vec3{0.2f, h, 0.2f}).set_center({0, h * 0.5f, 0});
    lamp_posts().push_back({head.node().position()});
  }
}

// --- the trailer ----------------------------------------------------------------------------

void build_trailer(const json& entry) {
  const Vec3 at = xz(entry.value("at", json()), "trailer.at");
  const float yaw = number(entry, "yaw_deg", 0.0f, "trailer");
  // A flat-bed on two axles close together (which keeps it standing on its own), a drawbar with
  // the tow eye at its tip.
  constexpr float kBedW = 1.8f, kBedL = 3.0f, kBedY = 0.75f, kBedH = 0.3f;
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
  t.add_component<engine::BoxCollider>(Vec3{kBedW, kBedH + 0.4f, kBedL}).set_center({0, kBedY + 0.15f, 0});
  auto& body = t.add_component<engine::RigidBody>();
  body.set_mass(350.0f);
  body.set_center_of_mass({0, kBedY - 0.2f, 0});
  // Parked, the joint holds the tow eye in place as a jockey wheel would; hitched, it holds it to
  // the car.
  auto& joint = t.add_component<engine::ConfigurableJoint>();
  joint.set_anchor({0, kEyeY, kBedL * 0.5f + kDrawbar});
  joint.set_swing_limit(80.0f);
  auto& trailer = t.add_component<VKT_Trailer>();
  trailer.set_enabled(false);
  // Four wheels, two each side; load 350 kg × 9.81 / 4 = 858 N a wheel, sprung to sit 5 cm down.
  const float spring = 858.0f / 0.05f;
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
  hitch.node().set_position(t.node().transform_point({0, kEyeY, kBedL * 0.5f + kDrawbar + 0.15f}));
  hitch.node().set_euler_angles({0, yaw, 0});
  hitch.add_component<engine::BoxCollider>(Vec3{0.9f, 0.8f, 0.7f}).set_trigger(true);
  hitch.add_component<Titi_AttachCarTrailer>();
}

// --- traffic --------------------------------------------------------------------------------

engine::Template traffic_car(int number, unsigned seed, bool self) {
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

engine::SceneObject& build_traffic(const json& entry) {
  // The level may already hold the traffic root (the activities switch it by its tag).
  engine::SceneObject* existing = engine::find_with_tag("AICars");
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
  const unsigned seed = static_cast<unsigned>(number(entry, "seed", 7, "traffic"));
  // Spread over the lanes: every stride-th lane from a seeded start, in the middle of it.
  const int lanes = static_cast<int>(net->lanes.size());
  const int stride = std::max(1, lanes / std::max(count, 1));
  int placed = 0;
  for (int i = 0; placed < count && i < lanes * 2; ++i) {
    const int lane = static_cast<int>((seed * 31u + static_cast<unsigned>(i * stride) + static_cast<unsigned>(i / lanes)) %
                                      static_cast<unsigned>(lanes));
    const float s = net->lanes[static_cast<std::size_t>(lane)].length() * 0.5f;
    const Vec3 p = net->PointAt(lane, s);
    bool ok = true;
    for (const Vec3& c : clear) ok = ok && glm::length(p - c) > clear_r;
    for (engine::Node* n : root.node().children()) ok = ok && glm::length(n->position() - p) > 25.0f;
    if (!ok) continue;
    const Vec3 d = net->DirectionAt(lane, s);
    const int vehicle = vehicles[static_cast<std::size_t>(placed) % vehicles.size()];
    engine::spawn(traffic_car(vehicle, seed + static_cast<unsigned>(placed) * 7919u, placed % 2 == 1),
                  p + Vec3{0, 0.6f, 0}, engine::euler(0, std::atan2(d.x, d.z) * engine::kRad2Deg, 0), &root);
    ++placed;
  }
  return root;
}

// --- day and night --------------------------------------------------------------------------

namespace {

// Lit windows on the buildings of the level files named (their "building" entries: at, footprint,
// height, base, yaw): one mesh of glowing panes, a pseudo-random share of them lit, on the four
// walls of each block in rows of storeys. The buildings themselves are merged into the city's
// chunks, so their sizes are read where they are written.
struct Block {
  Vec3 centre;      // of the footprint, on its base
  float w, d, h;    // footprint x, z and height, metres
  float yaw;        // degrees
};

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

std::shared_ptr<engine::Mesh> window_mesh(const std::vector<Block>& blocks, float lit_share) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = "lit windows";
  unsigned h = 2166136261u;
  auto next = [&h] {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return static_cast<float>(h % 1000u) / 1000.0f;
  };
  for (const Block& b : blocks) {
    const engine::Quat q = engine::euler(0, b.yaw, 0);
    auto quad = [&](Vec3 c, Vec3 u, Vec3 v, Vec3 n) {
      const auto base = static_cast<std::uint32_t>(m->vertices.size());
      for (Vec3 p : {c - u - v, c + u - v, c + u + v, c - u + v}) {
        m->vertices.push_back(b.centre + q * p);
        m->normals.push_back(q * n);
      }
      for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
    };
    for (int face = 0; face < 4; ++face) {
      const bool along_x = face < 2;
      const float sign = face % 2 ? -1.0f : 1.0f;
      const Vec3 n = along_x ? Vec3{0, 0, sign} : Vec3{sign, 0, 0};
      const Vec3 t = along_x ? Vec3{1, 0, 0} : Vec3{0, 0, 1};
      const float wall = along_x ? b.w : b.d;
      const float depth = (along_x ? b.d : b.w) * 0.5f + 0.03f;
      const int cols = std::max(1, static_cast<int>(wall / 3.0f) - 1);
      for (float y = 2.2f; y < b.h - 1.5f; y += 3.2f)
        for (int k = 0; k < cols; ++k) {
          if (next() > lit_share) continue;
          const float x = (static_cast<float>(k) + 1.0f) * wall / static_cast<float>(cols + 1) - wall * 0.5f;
          quad(n * depth + t * x + Vec3{0, y, 0}, t * 0.55f, Vec3{0, 0.65f, 0}, n);
        }
    }
  }
  m->recalculate_bounds();
  return m;
}

struct RigStyle {
  std::shared_ptr<engine::Material> sky;
  engine::Template rig;
};

RigStyle rig_style(const json& r, const std::string& name) {
  const std::string where = "rigs." + name;
  if (!r.is_object()) bad(where + ": expected an object");
  RigStyle out;
  const json sky = r.value("sky", json::object());
  out.sky = engine::Material::make(name + " sky", {0, 0, 0, 1}, engine::MaterialLook::Sky);
  const Vec3 horizon = vec3(sky.value("horizon", json::array({0.7, 0.8, 0.9})), where + ".sky.horizon");
  out.sky->color = {horizon, 1.0f};
  out.sky->emission = vec3(sky.value("zenith", json::array({0.3, 0.5, 0.9})), where + ".sky.zenith");
  out.sky->stars = number(sky, "stars", 0.0f, where + ".sky");
  out.rig = engine::Template{name == "day" ? "LightDay" : "LightNight", [r, where](engine::SceneObject& root) {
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
    if (r.contains("street_lamps")) {
      const json& s = r["street_lamps"];
      look.lampsLit = true;
      look.lampGlow = vec3(s.value("glow", json::array({1.0, 0.85, 0.55})), where + ".street_lamps.glow");
      const Vec3 colour = vec3(s.value("color", json::array({1.0, 0.82, 0.55})), where + ".street_lamps.color");
      const float intensity = number(s, "intensity", 2.0f, where + ".street_lamps");
      const float range = number(s, "range_m", 22.0f, where + ".street_lamps");
      const float angle = number(s, "spot_angle", 120.0f, where + ".street_lamps");
      auto& beams = engine::create_object("LampBeams", &root);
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
      o.add_component<engine::MeshHolder>(window_mesh(blocks_of(files), number(w, "lit_share", 0.4f, where + ".windows")));
      auto& rend = o.add_component<engine::Renderer>();
      rend.set_material(glow);
      rend.cast_shadows = false;
    }
  }};
  return out;
}

}  // namespace

void build_night_mode(const json& rigs, engine::SceneObject* hud) {
  if (!rigs.is_object() || !rigs.contains("day") || !rigs.contains("night")) bad("rigs: expected \"day\" and \"night\"");
  const RigStyle day = rig_style(rigs["day"], "day");
  const RigStyle night = rig_style(rigs["night"], "night");
  auto& o = engine::create_object("NightMode");
  auto& nm = o.add_component<NightMode>();
  nm.SkyDay = day.sky;
  nm.SkyNight = night.sky;
  nm.LightDay = day.rig;
  nm.LightNight = night.rig;
  auto& repair = o.add_component<RepairCar>();
  if (!hud) return;
  // Beside the pause control, in the options that cut-scenes hide.
  engine::SceneObject* options = nullptr;
  for (engine::Node* n : hud->node().children())
    if (n->object().tag() == "OptionsButton") options = &n->object();
  engine::SceneObject& parent = options ? *options : *hud;
  engine::Ref<NightMode> r(nm);
  engine::Ref<RepairCar> rr(repair);
  kit::button("SetNight", parent, {0, 0}, {170, 0}, {150, 90}, "NIGHT", kit::kNeutral, [r] { if (r) r->SetNight(); }, 30);
  kit::button("SetDay", parent, {0, 0}, {340, 0}, {150, 90}, "DAY", kit::kBlue, [r] { if (r) r->SetDay(); }, 30);
  kit::button("RepairTheCar", parent, {0, 0}, {510, 0}, {170, 90}, "REPAIR", kit::kGo, [rr] { if (rr) rr->RepairTheCar(); }, 30);
}

void build(engine::Engine& e, engine::SceneObject& hud) {
  (void)e;
  json doc, lanes;
  std::string error;
  if (!engine::load_content_json(kFile, doc, error)) engine::content_error(kFile, error);
  const std::string lanes_file = doc.value("lanes", std::string("levels/open_world_lanes.json"));
  if (!engine::load_content_json(lanes_file, lanes, error)) engine::content_error(lanes_file, error);
  build_lanes(lanes, doc.value("speed_zones", json::array()));
  build_street_lamps(lanes.value("street_lamps", json::array()), doc.value("street_lamp", json::object()));
  if (doc.contains("trailer")) build_trailer(doc["trailer"]);
  build_traffic(doc.value("traffic", json::object()));
  build_night_mode(doc.value("rigs", json()), &hud);
}

}  // namespace living_world
