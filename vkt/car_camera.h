#pragma once
// VKT_CarCamera: the vehicle package's follow camera. It follows `target` from behind at
// `distance` and `height` (the car's camera configuration), smoothing its motion; `MenuCam` gives
// the showroom's slow orbit view. While `noTrailer` is set it follows at `trailerDistance` (7 m)
// and `trailerHeight` (1 m) instead; the trailer hitch sets it when the car's hook leaves the
// hitch trigger and clears it while the hook stays there.
//
// Following: the wanted place is `distance` behind the car along its heading (flattened to the
// ground) and `height` above it. The camera moves towards it exponentially: after t seconds the gap
// is exp(-smoothness * t) of what it was, whatever the frame rate. The heading it follows is itself
// smoothed at `rotationSmoothness`, so a spinning car does not whip the camera round. It looks at a
// point `lookHeight` above the car.
//
// MenuCam: the camera circles the car at `distance` and `height`, `orbitSpeed` degrees a second,
// starting behind it.

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_CarCamera : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> target;  // the car followed
  float distance = 6.5f;        // metres behind the target
  float height = 2.2f;          // metres above the target
  float trailerDistance = 7.0f;  // metres behind the car while noTrailer is set
  float trailerHeight = 1.0f;    // metres above the car while noTrailer is set
  float smoothness = 6.0f;      // 1/s: how fast the camera catches up
  float rotationSmoothness = 4.0f;  // 1/s: how fast the followed heading turns with the car
  float lookHeight = 1.0f;      // metres above the target's origin the camera looks at
  float orbitSpeed = 12.0f;     // degrees per second around the target with MenuCam
  bool MenuCam = false;         // showroom view: orbit slowly around the target
  bool noTrailer = false;       // set: trailerDistance and trailerHeight
  // What the camera follows at now, metres (behind, above).
  float followDistance() const { return noTrailer ? trailerDistance : distance; }
  float followHeight() const { return noTrailer ? trailerHeight : height; }

  void SetTarget(engine::SceneObject* t) {
    target = t;
    snap_ = true;
  }
  void on_start() override { snap_ = true; }
  void on_late_frame() override;

 private:
  float heading_ = 0.0f;  // degrees about +Y, the smoothed heading followed
  float orbit_ = 0.0f;    // degrees, MenuCam
  bool snap_ = true;      // the next frame jumps to the wanted place (a new target)
};
