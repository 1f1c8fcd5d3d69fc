// VKT_CarControllerV3, damage, collisions and effects.
//
//   [STEPS]  damage preparation at creation, the collision callback (collision event, sparks,
//            dents, crash sound), the per-frame repair and the steering-wheel model; filled in
//            with the body damage (until then a car neither dents nor sparks, and raises no
//            collision event)
#include "engine/physics/collision.h"
#include "vehicle/car_controller.h"

// =============================================================================================
// [STEPS]
// =============================================================================================

void VKT_CarControllerV3::DamageInit() {}
void VKT_CarControllerV3::LoadOriginalMeshData() {}
void VKT_CarControllerV3::Damage() {}
void VKT_CarControllerV3::CollisionParticles(const engine::Vec3& /*contactPoint*/) {}
void VKT_CarControllerV3::OtherVisuals() {}
void VKT_CarControllerV3::on_collision(const engine::Collision& /*collision*/) {}
