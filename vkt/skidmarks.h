#pragma once
// VKT_Skidmarks: the dark strips a sliding tyre leaves. One component on the car's root; every
// physics step it looks at each of the car's wheels (VKT_WheelCollider below it) and, while a
// wheel on the ground slips more than `forwardSlipThreshold` forwards (spin or lock) or
// `sidewaysSlipThreshold` sideways, lays a quad from the wheel's last mark to its contact point,
// `width` metres wide, lifted 2 cm off the ground. The marks live in one world-space mesh of the
// component's own (on the object "Skidmarks", not a child of the car, so they stay where they
// were laid); the oldest marks give way once `maxMarks` quads exist.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
class Mesh;
}
class VKT_WheelCollider;

class VKT_Skidmarks : public engine::Behaviour {
 public:
  float forwardSlipThreshold = 0.5f;
  float sidewaysSlipThreshold = 0.25f;
  float width = 0.25f;           // metres
  std::size_t maxMarks = 1000;   // quads
  float minSegment = 0.1f;       // metres between two marks of a wheel

  std::size_t markCount() const { return marks_.size(); }
  engine::SceneObject* marksObject() const { return marksObject_.get(); }

  void on_start() override;
  void on_physics_step() override;
  void on_destroy() override;

 private:
  struct Mark {
    engine::Vec3 a0, a1, b0, b1;
  };
  struct Trail {
    engine::Ref<VKT_WheelCollider> wheel;
    bool down = false;         // a mark was laid in the last step
    engine::Vec3 last{0, 0, 0};
  };
  void Rebuild();

  std::vector<Trail> trails_;
  std::vector<Mark> marks_;    // ring buffer once full
  std::size_t next_ = 0;
  engine::Ref<engine::SceneObject> marksObject_;
  bool dirty_ = false;
};
