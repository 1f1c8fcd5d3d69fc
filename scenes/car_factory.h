#pragma once
// The car factory: one engine::Template per vehicle of content/vehicles.json, built once and
// cached. Each spawn makes a fresh car:
//
//   <object>                 two BoxColliders (hull, cabin), RigidBody, VKT_CarControllerV3
//                            (tuned from the vehicle's entry)
//     COM                    centre-of-mass marker, low and slightly forward
//     chassis                the leaning body: "Body" (hull, cut away around the wheels, and cabin,
//                            shaped by the vehicle's body style), "Glass", "WheelArches" (the wells'
//                            dark linings), "Trim" (dark surrounds of lamps and plates, a spoiler's
//                            posts), "SteeringWheel"
//     FrontLeftWheel ...     the four wheel models (cylinders along X), as wide as the track leaves
//                            room for inside the body's width: the tyres stand flush with its sides
//     Wheel Colliders        one PhysicsWheel + VKT_WheelCollider per wheel model
//     PlateFront, PlateBack  number plates (tagged as named), each with an engine::Text3D
//
// Materials are shared per vehicle (body, wheels, glass): a colour set on one shows on every copy.
// The meshes are generated in code (scenes/car_body.cpp), flat-shaded, sized per vehicle; the body's
// panels are cut into a grid of hand-sized cells so that a dent shows where it hit.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"
#include "engine/core/template.h"
#include "engine/render/material.h"
#include "vehicle/car_controller.h"

// The shape of a car's body above its wheels. A style name gives all of it; a vehicle's entry may
// override single values (see the "body" entries of content/vehicles.json).
struct BodyStyle {
  std::string style = "saloon";
  float hull_share = 0.5f;      // share of the height above the ground clearance taken by the hull
  float clearance = 0.55f;      // ground clearance, share of the wheel radius
  float nose_rake = 0.12f;      // metres the hull's front leans back over its height
  float tail_rake = 0.06f;      // metres the hull's back leans in over its height
  float cabin_length = 0.5f;    // share of the car's length at the cabin's foot
  float cabin_centre = -0.08f;  // share of the length from the middle to the cabin's centre, + ahead
  float screen_rake = 0.6f;     // metres the windscreen's top stands back from its foot
  float back_rake = 0.3f;       // metres the rear window's top stands ahead of its foot
  bool open_top = false;        // no roof: a low screen and the seats' backs
  bool bed = false;             // an open load bed behind the cabin
  bool spoiler = false;         // a wing on the tail
};
// The known styles: hatchback, saloon, estate, coupe, roadster, suv, pickup, van, sports, city.
bool body_style_named(const std::string& name, BodyStyle& out);

struct VehicleSpec {
  int number = 0;            // 1..15
  std::string name;          // shown to the player
  std::string object;        // the root object's and the template's name
  float mass_kg = 1400.0f;
  float length_m = 4.3f, width_m = 1.8f, height_m = 1.4f;
  float wheelbase_m = 2.6f, track_m = 1.55f, wheel_radius_m = 0.33f;
  float maxspeed_kmh = 220.0f;
  float engineTorque_Nm = 2000.0f;
  int totalGears = 6;
  VKT_CarControllerV3::WheelType drive = VKT_CarControllerV3::WheelType::RWD;
  float rear_torque_percent = 100.0f;  // BIASED only
  float brakeTorque_Nm = 2000.0f;
  engine::Vec3 body_color{0.8f, 0.1f, 0.1f};
  BodyStyle body;
  // Figures the showroom shows, measured on the test track (tests/cars checks them against the
  // car): top speed, seconds from 0 to 100 km/h, peak power at the wheels.
  float top_speed_kmh = 0, zero_to_100_s = 0, power_kw = 0;
};

struct VehicleMaterials {
  std::shared_ptr<engine::Material> body, wheels, glass;
};

// Reads the "vehicles" list of a vehicles document. False with "vehicles[i] (number N).<entry>:
// <what>" in error when an entry is malformed or the numbers are not 1..count in order.
bool parse_vehicles(const nlohmann::json& doc, std::vector<VehicleSpec>& out, std::string& error);

// The vehicles of content/vehicles.json, loaded on first use. A malformed file stops the game
// with engine::content_error naming the file and the entry.
const std::vector<VehicleSpec>& vehicle_specs();
int vehicle_count();
// Every vehicle's object name, in number order (the tuning keys of the save are made from them).
std::vector<std::string> car_object_names();
const VehicleSpec& vehicle_spec(int number);  // 1..vehicle_count()
// The vehicle's template, built once and cached. A number outside 1..vehicle_count() is a content
// error.
const engine::Template& vehicle_template(int number);
// The vehicle's shared materials (what its paint shop recolours).
const VehicleMaterials& vehicle_materials(int number);
