#pragma once
// VKT_Skidmarks: the dark strips a sliding tyre leaves. One component on the car's root; every
// physics step it looks at each of the car's wheels (every VKT_WheelCollider below it) and, while
// a wheel on the ground slips more than `forwardSlipThreshold` forwards (spin or lock) or
// `sidewaysSlipThreshold` sideways, extends that wheel's strip to the contact point, `width`
// metres wide and lifted 2 cm off the ground. A new section is laid once the contact has moved
// `minSegment` metres from the last one; a wheel that grips again or leaves the ground ends its
// strip, and the next slide starts a new one (no quad bridges the gap). The stronger the slip,
// the darker the mark.
//
// Each wheel's strip is one world-space mesh of its own, on an object "Skidmarks <wheel>" that is
// not a child of the car, so the marks stay where they were laid (and outlive the car by 30 s).
// A strip holds at most `maxVerticesPerWheel` vertices, two per section; once full, every new
// section takes the place of the oldest one, so a long drift never grows the mesh.
//
// Nothing is laid while the car's controller (VKT_CarState on the same object) is disabled or
// isSleeping is set, like the wheels themselves.

#include <cstddef>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

namespace engine {
struct WheelHit;
struct Material;
}  // namespace engine
class VKT_WheelCollider;
class VKT_CarState;

class VKT_Skidmarks : public engine::Behaviour {
 public:
  float forwardSlipThreshold = 0.5f;       // |forward slip| above this marks (wheel spin, lock)
  float sidewaysSlipThreshold = 0.25f;     // |sideways slip| above this marks (about 15° of slide)
  float width = 0.22f;                     // metres
  std::size_t maxVerticesPerWheel = 600;   // two per section; at least 4
  float minSegment = 0.15f;                // metres between two sections of a strip
  engine::Vec4 color{0.04f, 0.04f, 0.04f, 0.75f};  // at a strong slip; alpha falls to 40 % at the threshold

  std::size_t wheelCount() const { return strips_.size(); }
  // Vertices and drawn quads of one wheel's strip.
  std::size_t vertexCount(std::size_t wheel) const;
  std::size_t quadCount(std::size_t wheel) const;
  engine::SceneObject* marksObject(std::size_t wheel) const;

  // One wheel's step, from its ground hit (nullptr: the wheel is in the air). on_physics_step
  // calls it for every wheel; callable directly with a hit of one's own.
  void Track(std::size_t wheel, const engine::WheelHit* hit);

  void on_start() override;
  void on_physics_step() override;
  void on_destroy() override;

 private:
  // Every step reads, for each wheel, only its handle and whether its strip is down: that part
  // of all the wheels sits together (four wheels in two cache lines), apart from the strips'
  // mesh data, which is touched only while a mark is laid.
  struct Wheel {
    engine::Ref<VKT_WheelCollider> wheel;
    bool down = false;   // the last step laid or kept a mark: the next section joins it
    bool dirty = false;  // the strip's mesh needs rebuilding at the end of the step
  };
  struct Strip {
    engine::Vec3 last{0, 0, 0};  // where the last section was laid
    std::size_t next = 0;        // the section to write next
    engine::Ref<engine::SceneObject> object;
    std::vector<engine::Vec3> vertices, normals;  // section i: 2i right, 2i + 1 left
    std::vector<engine::Vec4> colors;
    std::vector<bool> joined;  // section i continues the section before it in the ring
  };
  std::size_t Capacity() const;  // sections per strip
  void Rebuild(Strip& s);

  // The car's state on the same object, looked up again only once the one found has gone.
  engine::Ref<VKT_CarState> car_;
  std::vector<Wheel> wheels_;  // one per wheel, in the order of strips_
  std::vector<Strip> strips_;
  std::shared_ptr<engine::Material> material_;
};
