#include "scenes/car_factory.h"

#include "scenes/car_body.h"

#include <cmath>
#include <map>
#include <tuple>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "vkt/chassis.h"
#include "vkt/exhaust.h"
#include "vkt/lights.h"
#include "vkt/skidmarks.h"
#include "vkt/wheel_collider.h"

using engine::Vec3;

namespace {

// The body's friction coefficient (the world's surfaces have 0.6; the engine multiplies the two).
constexpr float kBodyFriction = 1.2f;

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
  std::shared_ptr<engine::Mesh> body, glass, arches, trim, wheel, steering, plate;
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
  const float y = lamp_row_y(b);  // the middle of the shoulder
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
  const float cabin_h = s.body.open_top ? 0.3f * b.cabin_h : b.cabin_h;
  auto& cabin_box = root.add_component<engine::BoxCollider>(Vec3{s.width_m - 0.3f, cabin_h, 0.8f * b.cabin_len});
  cabin_box.set_center({0, b.hull_top() + cabin_h / 2, b.cabin_back});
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
  car.useNOS = true;  // every car has its boost (the boost key), while the reserve lasts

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
  mesh_object("Trim", chassis, parts.trim, parts.arch_lining, {0, 0, 0});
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
  for (const auto& [name, front, yaw] : {std::tuple{"PlateFront", true, 0.0f}, std::tuple{"PlateBack", false, 180.0f}}) {
    engine::SceneObject& plate = mesh_object(name, chassis, parts.plate, parts.materials.glass, plate_place(s, b, front));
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

static const Built& built(int number) {
  const VehicleSpec& s = vehicle_spec(number);  // checks the number
  auto& c = cache();
  if (c.empty()) c.resize(static_cast<std::size_t>(vehicle_count()));
  Built& b = c[static_cast<std::size_t>(number - 1)];
  if (b.tmpl) return b;
  const BodyShape shape = shape_of(s);
  b.materials.body = engine::Material::make(s.object + " Body", {s.body_color, 1.0f});
  // Glossy paint: the sun's highlight shows the body's shape whatever its colour.
  b.materials.body->metallic = 0.5f;
  b.materials.body->smoothness = 0.8f;
  b.materials.wheels = engine::Material::make(s.object + " Wheels", {0.08f, 0.08f, 0.09f, 1});
  b.materials.glass = engine::Material::make(s.object + " Glass", {0.15f, 0.2f, 0.25f, 0.55f}, engine::MaterialLook::Glass);
  b.body = body_mesh(s, shape);
  b.glass = glass_mesh(s, shape);
  b.wheel = wheel_mesh(s.wheel_radius_m, shape.tyre_w);
  b.arches = arches_mesh(s, shape);
  b.trim = trim_mesh(s, shape);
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
