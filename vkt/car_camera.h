#pragma once
// VKT_CarCamera: the vehicle package's follow camera. It follows `target` from behind at
// `distance` and `height`, smoothing its motion; `MenuCam` gives the showroom's slow orbit view;
// while `noTrailer` is clear it frames a hitched trailer as well (a longer distance).

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarCamera : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> target;  // the car followed
  float distance = 6.5f;        // metres behind the target
  float height = 2.2f;          // metres above the target
  float trailerDistance = 12.0f;  // metres behind the car while framing a trailer
  float smoothness = 6.0f;      // 1/s: how fast the camera catches up
  bool MenuCam = false;         // showroom view: orbit slowly around the target
  bool noTrailer = true;        // clear: frame the trailer too

  void SetTarget(engine::SceneObject* t) { target = t; }
  void on_late_frame() override;
};
