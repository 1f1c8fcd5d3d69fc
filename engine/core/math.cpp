#include "engine/core/math.h"

namespace engine {

Quat euler(const Vec3& d) {
  const Quat qx = glm::angleAxis(d.x * kDeg2Rad, kRight);
  const Quat qy = glm::angleAxis(d.y * kDeg2Rad, kUp);
  const Quat qz = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return qy * qx * qz;
}

Vec3 euler_angles(const Quat& qin) {
  // q = Ry * Rx * Rz. Its matrix has m[2][1] (row 1, column 2) = -sin(x) in GLM's column-major
  // layout, from which x follows; y and z come from the remaining terms of the third column and
  // second row.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(qin));
  const float sx = clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: pitch of +-90 degrees; put all the remaining turn into yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {wrap_degrees(x * kRad2Deg), wrap_degrees(y * kRad2Deg), wrap_degrees(z * kRad2Deg)};
}

Quat angle_axis(float degrees, const Vec3& axis) {
  const float len = glm::length(axis);
  if (len < 1e-9f) return Quat{1, 0, 0, 0};
  return glm::angleAxis(degrees * kDeg2Rad, axis / len);
}

Quat look_rotation(const Vec3& forward, const Vec3& up) {
  const float len = glm::length(forward);
  if (len < 1e-9f) return Quat{1, 0, 0, 0};
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(std::fabs(f.y) < 0.9f ? kUp : kRight, f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

float angle_between(const Vec3& a, const Vec3& b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-9f || lb < 1e-9f) return 0.0f;
  return std::acos(clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRad2Deg;
}

float signed_angle(const Vec3& a, const Vec3& b, const Vec3& axis) {
  const float ang = angle_between(a, b);
  return glm::dot(axis, glm::cross(a, b)) < 0.0f ? -ang : ang;
}

}  // namespace engine
