#include "vkt/car_camera.h"

#include "engine/core/node.h"
#include "engine/time/time.h"

void VKT_CarCamera::on_late_frame() {
  engine::SceneObject* t = target.get();
  if (!t) return;
  const float dt = engine::Time::unscaled_delta_time();
  const engine::Vec3 tp = t->node().position();
  const float dist = noTrailer ? distance : trailerDistance;
  engine::Vec3 back = -t->node().forward();
  back.y = 0.0f;
  if (glm::length(back) < 1e-4f) back = {0, 0, -1};
  back = glm::normalize(back);
  const engine::Vec3 wanted = tp + back * dist + engine::Vec3{0, height, 0};
  const float k = engine::clamp01(smoothness * dt);
  node().set_position(engine::lerp(node().position(), wanted, k));
  node().look_at(tp + engine::Vec3{0, 1.0f, 0});
}
