#pragma once
// Maths shared by every layer: GLM types under short names, and the handful of scalar helpers
// that game code reaches for (clamp, lerp, move-towards, smoothing).
//
// Axes: +X right, +Y up, +Z forward. A positive rotation about +Y turns +Z towards +X, so a
// positive yaw or steer angle turns right, seen from above. Angles in the API are degrees.

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline const Vec3 kRight{1, 0, 0};
inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kForward{0, 0, 1};

inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
// Interpolation with t clamped to 0..1.
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline float lerp_unclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where v sits between a and b, clamped to 0..1 (0 when a == b).
inline float inverse_lerp(float a, float b, float v) {
  return a == b ? 0.0f : clamp01((v - a) / (b - a));
}
// Moves current towards target by at most max_delta.
inline float move_towards(float current, float target, float max_delta) {
  if (std::fabs(target - current) <= max_delta) return target;
  return current + (target > current ? max_delta : -max_delta);
}
inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * clamp01(t); }
inline float sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }  // 1 for zero, as game code expects
// Signed shortest difference between two angles in degrees, in -180..180.
inline float delta_angle(float from, float to) {
  float d = std::fmod(to - from, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}
// Wraps an angle in degrees into 0..360.
inline float wrap_degrees(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// Rotation from Euler angles in degrees, applied Z first, then X, then Y (roll, pitch, yaw), the
// order that keeps yaw about the world up axis.
Quat euler(const Vec3& degrees);
inline Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }
// The inverse of euler(): each angle in 0..360.
Vec3 euler_angles(const Quat& q);
// Rotation of `degrees` about `axis` (need not be normalised).
Quat angle_axis(float degrees, const Vec3& axis);
// Rotation looking along forward with the given up.
Quat look_rotation(const Vec3& forward, const Vec3& up = kUp);
// Unsigned angle between two vectors in degrees.
float angle_between(const Vec3& a, const Vec3& b);
// Signed angle from a to b about axis in degrees.
float signed_angle(const Vec3& a, const Vec3& b, const Vec3& axis);

}  // namespace engine
