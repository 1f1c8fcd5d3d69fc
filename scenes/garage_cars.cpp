/*
 * Supplies a car template, its shared materials and its panel texts by vehicle number. When the
 * factory header is present at compile time these come from the vehicle list, and car adds the
 * player's tag and a tow hook to the factory's build; otherwise the same functions fall back on
 * cars made of boxes from the table below. Material sets are gathered on first use and kept, so a
 * repaint reaches the copies that share them. Invalid numbers read as vehicle 1 in the lookups but
 * give an empty template from the two car builders.
 */
#include "scenes/garage_cars.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/render/particles.h"
#include "garage/showroom_table.h"
#include "vkt/scene_kit.h"
#include "vkt/units.h"
#if __has_include("scenes/car_factory.h")
#include "scenes/car_factory.h"
#define GARAGE_CARS_FROM_FACTORY 1
#endif

namespace garage_cars {

namespace {
struct Look {
  const char* name;
  engine::Vec4 paint;
  float length, width, height;  // metres
};
// Indexed by vehicle number, so slot 0 is a filler and the order is fixed. Sixteen slots hold
// numbers up to 15; a higher shop::kLastVehicle needs this array and the material arrays to grow.
constexpr std::array<Look, 16> kLooks = {{
    {"", {1, 1, 1, 1}, 4, 1.8f, 1.3f},
    {"Civic Hatch", {0.85f, 0.86f, 0.88f, 1}, 3.9f, 1.75f, 1.40f},
    {"Rally Mini", {0.95f, 0.55f, 0.05f, 1}, 3.6f, 1.70f, 1.35f},
    {"Coupe GT", {0.10f, 0.30f, 0.75f, 1}, 4.3f, 1.85f, 1.25f},
    {"Street Sedan", {0.55f, 0.05f, 0.08f, 1}, 4.6f, 1.85f, 1.40f},
    {"City Van", {0.90f, 0.90f, 0.92f, 1}, 4.8f, 1.95f, 1.90f},
    {"Roadster", {0.95f, 0.80f, 0.10f, 1}, 4.0f, 1.80f, 1.15f},
    {"Muscle V8", {0.08f, 0.08f, 0.09f, 1}, 4.7f, 1.90f, 1.30f},
    {"Sport Turbo", {0.20f, 0.65f, 0.30f, 1}, 4.4f, 1.88f, 1.22f},
    {"Pickup", {0.45f, 0.30f, 0.18f, 1}, 5.2f, 2.00f, 1.80f},
    {"Estate", {0.30f, 0.32f, 0.36f, 1}, 4.8f, 1.85f, 1.45f},
    {"Super R", {0.85f, 0.10f, 0.10f, 1}, 4.5f, 1.95f, 1.10f},
    {"Drift S", {0.95f, 0.45f, 0.70f, 1}, 4.4f, 1.80f, 1.25f},
    {"Offroad 4x4", {0.25f, 0.35f, 0.20f, 1}, 4.6f, 2.00f, 1.95f},
    {"Grand Tourer", {0.05f, 0.15f, 0.35f, 1}, 4.9f, 1.95f, 1.30f},
    {"Hyper X", {0.98f, 0.98f, 0.98f, 1}, 4.6f, 2.05f, 1.08f},
}};
}  // namespace

const CarMaterials& stand_in_materials(int n) {
  static std::array<CarMaterials, 16> all = [] {
    std::array<CarMaterials, 16> a;
    for (int i = 1; i <= shop::kLastVehicle; ++i) {
      const std::string k = std::to_string(i);
      a[i].body = engine::Material::make("veh" + k + "mat", kLooks[i].paint);
      a[i].body->smoothness = 0.8f;
      a[i].body->metallic = 0.5f;
      a[i].wheels = engine::Material::make("veh" + k + "wheels", {0.12f, 0.12f, 0.13f, 1});
      a[i].glass = engine::Material::make("veh" + k + "window", {0.55f, 0.70f, 0.80f, 0.35f}, engine::MaterialLook::Glass);
    }
    return a;
  }();
  return all[shop::valid_vehicle(n) ? n : 1];
}

const char* stand_in_name(int n) { return kLooks[shop::valid_vehicle(n) ? n : 1].name; }

engine::Template stand_in_car(int n) {
  if (!shop::valid_vehicle(n)) return {};
  // n is captured by value because the template's function runs later, when a car is spawned.
  return engine::Template{"Vehicle" + std::to_string(n), [n](engine::SceneObject& root) {
    const Look& l = kLooks[n];
    const CarMaterials& m = stand_in_materials(n);
    root.set_tag("Player");
    static auto trim = engine::Material::make("trim", {0.05f, 0.05f, 0.06f, 1});
    static auto plate = engine::Material::make("plate", {0.95f, 0.95f, 0.92f, 1});
    static auto lamp = engine::Material::make("lamp", {1, 0.95f, 0.8f, 1}, engine::MaterialLook::Emissive);
    // For the 1.40 m high vehicle 1 this is 0.63 m. The cabin is 0.9 of the remaining 0.77 m high
    // and centred 0.45 of it above the body, half its own height, so it stands exactly on the
    // body's top.
    const float hb = l.height * 0.45f;  // body height
    scene_kit::box("Body", &root, {0, 0.35f + hb * 0.5f, 0}, {l.width, hb, l.length}, m.body);
    scene_kit::box("Cabin", &root, {0, 0.35f + hb + (l.height - hb) * 0.45f, -0.1f * l.length},
                   {l.width * 0.84f, (l.height - hb) * 0.9f, l.length * 0.5f}, m.glass);
    scene_kit::box("Bumper", &root, {0, 0.42f, l.length * 0.5f}, {l.width * 1.01f, 0.18f, 0.12f}, trim);
    for (int side : {-1, 1}) {
      scene_kit::box(side < 0 ? "HeadlightL" : "HeadlightR", &root,
                     {side * l.width * 0.33f, 0.35f + hb * 0.7f, l.length * 0.5f + 0.01f}, {0.35f, 0.12f, 0.04f}, lamp);
    }
    const char* wheel_names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
      // Even indices are left and the first two are front, matching wheel_names. The box is 0.68 m
      // high and centred at 0.34 m, so it touches the ground.
      const float x = (i % 2 == 0 ? -1.0f : 1.0f) * (l.width * 0.5f - 0.05f);
      const float z = (i < 2 ? 1.0f : -1.0f) * l.length * 0.32f;
      scene_kit::box(wheel_names[i], &root, {x, 0.34f, z}, {0.28f, 0.68f, 0.68f}, m.wheels);
    }
    for (int end : {1, -1}) {
      // The plate object carries the text unscaled; its board is a child.
      auto& p = engine::create_object(end > 0 ? "PlateFront" : "PlateBack", &root);
      // The text sits 0.07 m past the body's end, beyond the front bumper's face at 0.06 m, and 1
      // mm in front of the board. The back plate is turned round so that its text faces backwards.
      p.node().set_local_position({0, 0.55f, end * (l.length * 0.5f + 0.07f)});
      if (end < 0) p.node().set_local_euler_angles({0, 180, 0});
      p.set_tag(end > 0 ? "PlateFront" : "PlateBack");
      scene_kit::box("Board", &p, {0, 0, -0.011f}, {0.52f, 0.12f, 0.02f}, plate);
      auto& t = p.add_component<engine::Text3D>();
      t.character_size = 0.1f;
    }
  }};
}

#ifdef GARAGE_CARS_FROM_FACTORY
const CarMaterials& materials(int n) {
  static std::array<CarMaterials, 16> all = [] {
    std::array<CarMaterials, 16> a;
    // Stops at the shorter of the shop's range and the vehicle list, so numbers past the list are
    // not asked for; their slots stay null.
    for (int i = 1; i <= shop::kLastVehicle && i <= vehicle_count(); ++i) {
      const VehicleMaterials& m = vehicle_materials(i);
      a[i] = {m.body, m.wheels, m.glass};
    }
    return a;
  }();
  return all[shop::valid_vehicle(n) ? n : 1];
}

// The pointer stays valid for the whole run, as the vehicle list is loaded once and kept.
const char* display_name(int n) { return vehicle_spec(shop::valid_vehicle(n) ? n : 1).name.c_str(); }

std::string figures_line(int n) {
  const VehicleSpec& s = vehicle_spec(shop::valid_vehicle(n) ? n : 1);
  // A top speed of 0 means there are no measured figures, so the panel line stays empty.
  if (s.top_speed_kmh <= 0) return "";
  char buf[96];
  // In the player's unit; the sprint is the same run in either (100 km/h is 62.1 mph).
  std::snprintf(buf, sizeof buf, "Top %s   %s %.1f s", units::speed_text(s.top_speed_kmh).c_str(), units::sprint_label(),
                s.zero_to_100_s);
  return buf;
}

std::string power_line(int n) {
  const VehicleSpec& s = vehicle_spec(shop::valid_vehicle(n) ? n : 1);
  const long kg = std::lround(s.mass_kg);
  std::string mass = std::to_string(kg);
  // Adding 1000 to the remainder and dropping the first digit keeps its leading zeros: 1050 kg
  // gives 1 and 050, hence 1,050. Rounding comes first, so 999.6 shows as 1,000.
  if (kg >= 1000) mass = std::to_string(kg / 1000) + "," + std::to_string(kg % 1000 + 1000).substr(1);
  return (s.power_kw > 0 ? std::to_string(static_cast<int>(std::lround(s.power_kw))) + " kW   " : std::string()) +
         mass + " kg";
}

engine::Template car(int n) {
  if (!shop::valid_vehicle(n) || n > vehicle_count()) return {};
  const engine::Template& t = vehicle_template(n);
  // The same name in the showroom and the world (the tuning keys are made from it), and the tag
  // by which the world and the tuning saver find the player's car.
  const float tail = vehicle_spec(n).length_m * 0.5f;
  return engine::Template{t.name, [build = t.build, tail](engine::SceneObject& root) {
    build(root);
    root.set_tag("Player");
    // The tow hook: a small ball under the middle of the back, the part of the car that a
    // trailer's hitch trigger answers to.
    auto& hook = engine::create_object("Hook", &root);
    hook.set_tag("Hook");
    // A 4.3 m car puts the hook 2.27 m behind its middle. Its height of 0.45 m is that of the
    // trailer's tow eye in living_world.cpp, so change both together.
    hook.node().set_local_position({0, 0.45f, -tail - 0.12f});
    hook.add_component<engine::SphereCollider>(0.08f);
  }};
}
#else
const CarMaterials& materials(int n) { return stand_in_materials(n); }
const char* display_name(int n) { return stand_in_name(n); }
std::string figures_line(int) { return ""; }
std::string power_line(int) { return ""; }
engine::Template car(int n) { return stand_in_car(n); }
#endif

}  // namespace garage_cars
