#pragma once
// Camera and Light components. The active camera with the highest depth draws the world.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Camera : public Component {
 public:
  float field_of_view = 60.0f;  // vertical, degrees
  float near_clip = 0.3f;       // metres
  float far_clip = 1000.0f;     // metres
  float depth = 0.0f;           // the highest depth among enabled cameras draws
};

enum class LightType { Directional, Point, Spot };

class Light : public Component {
 public:
  LightType type = LightType::Directional;
  Vec3 color{1, 1, 1};
  float intensity = 1.0f;
  float range = 10.0f;       // metres, point and spot lights
  float spot_angle = 30.0f;  // degrees, spot lights
  bool shadows = false;
};

}  // namespace engine
