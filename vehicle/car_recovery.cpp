/*
 * Puts a car back on the road, on a key press, after a fall or after lying over too long.
 * CarRecovery remembers each frame's position while the car is upright, and recover_car searches
 * for the recovery point nearest to that memory. The car is then moved, brought to rest and its
 * timer cleared.
 */
#include "vehicle/car_recovery.h"

#include "engine/core/engine.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "vehicle/car_controller.h"

namespace {

constexpr float kLift = 0.1f;  // metres above the point (placed like a spawn point): clear of the road
// Compared with the height of the unit up axis: a 30 degree tilt gives 0.87 and passes, 60 degrees
// gives 0.5 and does not.
constexpr float kUprightCos = 0.7071f;   // up axis at least 45 degrees above the horizon

bool upright(const engine::Node& n) { return n.up().y >= kUprightCos; }

// Height is left out so that a fallen car is matched by its place on the map; the square orders
// distances just as the root would.
float ground_distance2(const engine::Vec3& a, const engine::Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

void CarRecovery::on_start() { last_on_wheels_ = node().position(); }

void CarRecovery::on_frame() {
  const engine::Node& n = node();
  if (engine::Engine::current().input().key_down(resetKey)) {
    if (auto* car = object().get_component<VKT_CarControllerV3>()) recover_car(*car);
    return;
  }
  // Tested before upright(), or a car falling level would overwrite the remembered position with
  // one below the world.
  if (n.position().y < fall_floor_y) {
    engine::log_info("The car left the world; putting it back on the road.");
    if (auto* car = object().get_component<VKT_CarControllerV3>()) recover_car(*car);
    return;
  }
  if (upright(n)) {
    upside_for_ = 0.0f;
    last_on_wheels_ = n.position();
    return;
  }
  upside_for_ += engine::Time::delta_time();
  if (upside_for_ >= upside_seconds)
    if (auto* car = object().get_component<VKT_CarControllerV3>()) recover_car(*car);
}

void recover_car(VKT_CarControllerV3& car) {
  engine::SceneObject& obj = car.object();
  CarRecovery* watch = obj.get_component<CarRecovery>();
  const engine::Vec3 from = watch ? watch->last_on_wheels() : obj.node().position();

  engine::Vec3 to = from;
  float yaw = obj.node().euler_angles().y;
  // Negative means no point seen yet; if none turns up, the remembered position and current yaw
  // stand.
  float best = -1.0f;
  for (RecoveryPoint* p : engine::find_components<RecoveryPoint>()) {
    const float d = ground_distance2(p->node().position(), from);
    if (best < 0 || d < best) {
      best = d;
      to = p->node().position();
      yaw = p->node().euler_angles().y;
    }
  }
  obj.node().set_position_and_rotation(to + engine::Vec3{0, kLift, 0}, engine::euler(0, yaw, 0));
  bring_to_rest(car);
  // Restarts the count, so the next frame does not recover the car again.
  if (watch) watch->recovered();
}

void bring_to_rest(VKT_CarControllerV3& car) {
  engine::SceneObject& obj = car.object();
  if (auto* body = obj.get_component<engine::RigidBody>()) {
    body->set_velocity({0, 0, 0});
    body->set_angular_velocity({0, 0, 0});
    body->wake_up();
  }
  // As a car just spawned: wheels not turning, first gear, the engine at idle.
  for (engine::PhysicsWheel* w : obj.get_components_in_children<engine::PhysicsWheel>(true)) w->set_angular_velocity(0.0f);
  car.currentGear = 0;
  // 0 is neutral and 1 forward, so a car in neutral stays there.
  car.direction = car.NGear ? 0 : 1;
  car.engineRPM = car.rawEngineRPM = car.minEngineRPM;
  car.isSleeping = false;
}

bool recover_player_car(std::string& error) {
  engine::SceneObject* p = engine::find_with_tag("Player");
  auto* car = p ? p->get_component<VKT_CarControllerV3>() : nullptr;
  if (!car) {
    error = "no car tagged Player with a controller";
    return false;
  }
  recover_car(*car);
  return true;
}
