#pragma once
// VKT_NetworkSync: the vehicle package's network synchronisation of a car. Disabled on the
// templates; ActivateTandro switches it on in the online world.
//
// The owner's copy streams, with every state: position, rotation, velocity, angular velocity, the
// driver's raw inputs (throttle, brake, steering, handbrake), the gear, the engine speed and the
// lamps. A remote copy is moved, not simulated: its body is kinematic and its controller takes the
// streamed inputs as an external driver (so lamps, steering and engine sound follow them), and
// its pose is drawn `interpolationDelay` behind the newest state, between the two snapshots around
// that moment. When states are late it extrapolates the newest one along its velocity for at most
// `extrapolationLimit`, then holds; a newest state more than `snapDistance` from where the copy
// is drawn (a reset, a teleport) makes it jump there. The owner's nickname floats above it.

#include <deque>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "services/tandro/network.h"

class VKT_CarState;
namespace engine {
class RigidBody;
class Text3D;
}  // namespace engine

class VKT_NetworkSync : public tandro::Behaviour {
 public:
  float interpolationDelay = 0.1f;   // seconds behind the newest state
  float extrapolationLimit = 0.25f;  // seconds past the newest state before the copy holds
  float snapDistance = 8.0f;         // metres
  float nicknameHeight = 2.2f;       // metres above the car's origin

  void on_create() override;
  void on_frame() override;
  void on_serialize(tandro::Stream& stream) override;

  struct Snapshot {
    double time = 0;  // unscaled seconds when it arrived
    engine::Vec3 position{0}, velocity{0}, angular_velocity{0};
    engine::Quat rotation{1, 0, 0, 0};
  };
  // Where a remote copy is drawn at unscaled time `now`, from the buffered snapshots (exposed for
  // tests; on_frame applies it).
  bool pose_at(double now, engine::Vec3& position, engine::Quat& rotation) const;
  std::size_t buffered() const { return snapshots_.size(); }
  int remoteGear() const { return gear_; }

 private:
  engine::Ref<VKT_CarState> car_;
  engine::Ref<engine::RigidBody> body_;
  engine::Ref<engine::Text3D> nickname_;
  std::deque<Snapshot> snapshots_;
  int gear_ = 0;
  float rpm_ = 0;
};
