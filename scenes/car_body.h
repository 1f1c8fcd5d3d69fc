#pragma once
// The car factory's meshes: the body of each style, its glass, the wheel wells' linings, the dark
// trim, the wheels and small boxes. Used by scenes/car_factory.cpp only.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/mesh.h"
#include "scenes/car_factory.h"

// The tyres fill the width the track leaves inside the body: their outer faces stand 1 cm inside
// its sides.
constexpr float kTyreLip = 0.01f;
constexpr float kMinTyreWidth = 0.12f;
inline float tyre_width_of(const VehicleSpec& s) { return s.width_m - s.track_m - 2 * kTyreLip; }
std::string body_style_list();

// Where the parts of a body go, metres in the car's space (x right, y up from the ground, z ahead).
struct BodyShape {
  float clearance, hull_h, cabin_h, cabin_len, cabin_back;  // cabin_back: the cabin's centre z
  float screen_rake, back_rake;
  float tyre_w, arch_y, well_half_len, tub_hx, apron_hx;
  float hull_top() const { return clearance + hull_h; }
};
BodyShape shape_of(const VehicleSpec& s);

// The hull's outline at a height: its sides lean in by 4 cm over its height, its front and back by
// the style's rakes.
struct Hull {
  const VehicleSpec& s;
  const BodyShape& b;
  float share(float y) const { return (y - b.clearance) / b.hull_h; }
  float side(float y) const { return s.width_m / 2 - 0.04f * share(y); }
  float front(float y) const { return s.length_m / 2 - s.body.nose_rake * share(y); }
  float back(float y) const { return -s.length_m / 2 + s.body.tail_rake * share(y); }
};

std::shared_ptr<engine::Mesh> body_mesh(const VehicleSpec& s, const BodyShape& b);
std::shared_ptr<engine::Mesh> glass_mesh(const VehicleSpec& s, const BodyShape& b);
std::shared_ptr<engine::Mesh> arches_mesh(const VehicleSpec& s, const BodyShape& b);
// Dark surrounds behind the lamp rows and the plates, and a spoiler's posts: they keep lamps and
// plates readable on any paint.
std::shared_ptr<engine::Mesh> trim_mesh(const VehicleSpec& s, const BodyShape& b);
// The height of the lamp rows (the middle of the shoulder above the wheel arches).
float lamp_row_y(const BodyShape& b);
std::shared_ptr<engine::Mesh> wheel_mesh(float radius, float width, int segments = 16);
std::shared_ptr<engine::Mesh> box_mesh(const std::string& name, const engine::Vec3& size);
engine::Vec3 plate_place(const VehicleSpec& s, const BodyShape& b, bool front);
