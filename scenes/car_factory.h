#pragma once
// The car factory: one engine::Template per vehicle of content/vehicles.json, built once and
// cached. Each spawn makes a fresh car:
//
//   <object>                 two BoxColliders (hull, cabin), RigidBody, VKT_CarControllerV3
//                            (tuned from the vehicle's entry)
//     COM                    centre-of-mass marker, low and slightly forward
//     chassis                the leaning body: "Body" (hull, cut away around the wheels, and cabin),
//                            "Glass", "WheelArches" (the wells' dark linings), "SteeringWheel"
//     FrontLeftWheel ...     the four wheel models (cylinders along X), as wide as the track leaves
//                            room for inside the body's width: the tyres stand flush with its sides
//     Wheel Colliders        one PhysicsWheel + VKT_WheelCollider per wheel model
//     PlateFront, PlateBack  number plates (tagged as named), each with an engine::Text3D
//
// Materials are shared per vehicle (body, wheels, glass): a colour set on one shows on every copy.
// The meshes are generated in code, low-poly and flat-shaded, sized per vehicle.

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/math.h"
#include "engine/core/template.h"
#include "engine/render/material.h"
#include "vehicle/car_controller.h"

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
const VehicleSpec& vehicle_spec(int number);  // 1..vehicle_count()
// The vehicle's template, built once and cached. A number outside 1..vehicle_count() is a content
// error.
const engine::Template& vehicle_template(int number);
// The vehicle's shared materials (what its paint shop recolours).
const VehicleMaterials& vehicle_materials(int number);
