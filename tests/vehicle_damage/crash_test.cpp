// The default car on the test track driven into a wall at 60 km/h, through the real physics.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/source.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "tests/vehicle_aids/controller_peer.h"
#include "tests/vehicle_damage/dents.h"
#include "vkt/audio_source_factory.h"

namespace {
using engine::Vec3;

// Summed movement of every dented vertex along the car's forward axis, metres.
float forward_shift(const VKT_CarControllerV3& c) {
  float sum = 0;
  const Vec3 fwd = c.node().forward();
  for (std::size_t i = 0; i < c.deformableMeshFilters.size(); ++i) {
    const engine::MeshHolder& h = *c.deformableMeshFilters[i];
    const auto& v = h.shared_mesh()->vertices;
    for (std::size_t k = 0; k < v.size(); ++k)
      sum += glm::dot(h.node().transform_direction(v[k] - c.originalMeshData[i].meshVerts[k]), fwd);
  }
  return sum;
}

engine::SceneObject* crash_source(const VKT_CarControllerV3& c) {
  for (const engine::Node* ch : VKT_AudioSourceFactory::Container(c.object())->node().children())
    if (ch->object().name() == "Crash Sound AudioSource") return &ch->object();
  return nullptr;
}

TEST(Crash, WallAt60KmhDentsSparksSoundsAndRepairs) {
  TrackCar t;
  VKT_CarControllerV3& car = *t.car;
  t.run(1.0f);  // settle on the suspension
  const Vec3 front = car.node().position() + car.node().forward() * 8.0f;
  engine::SceneObject& wall = t.e.create_object("Wall");
  wall.node().set_position(front + Vec3{0, 1.5f, 0});
  wall.add_component<engine::BoxCollider>(Vec3{8, 3, 1});

  // 60 km/h straight at it, throttle held.
  car.rigid->set_velocity(car.node().forward() * (60.0f / 3.6f));
  t.e.input().hold_axis("Vertical", 1.0f);
  engine::SceneObject* sound = nullptr;
  for (int i = 0; i < 120 && !sound; ++i) {
    t.e.frame(1.0f / 60.0f);
    sound = crash_source(car);
  }
  t.e.input().release_axis("Vertical");
  ASSERT_NE(sound, nullptr) << "no crash sound within 2 s";
  engine::AudioSource* src = sound->get_component<engine::AudioSource>();
  ASSERT_TRUE(src && src->clip());
  EXPECT_TRUE(src->playing());

  // Dents: body vertices moved (the hit is 16.7 m/s head on: pushes up to 16.7 / 50 = 0.33 m,
  // bounded by maximumDamage 0.5).
  const float dent = worst_dent(car);
  EXPECT_GT(dent, 0.05f);
  EXPECT_LE(dent, car.maximumDamage + 1e-4f);
  EXPECT_FALSE(car.repaired);
  // The nose went in, toward the back of the car, not out toward the wall.
  EXPECT_LT(forward_shift(car), -0.05f);

  // Sparks: the pool fired and throws particles.
  int playing = 0;
  for (const auto& s : car.contactSparkeList) playing += s->playing();
  EXPECT_GT(playing, 0);
  t.e.frame(1.0f / 60.0f);
  std::size_t alive = 0;
  for (const auto& s : car.contactSparkeList) alive += s->alive_count();
  EXPECT_GT(alive, 0u);

  // The crash source removes itself after its clip.
  engine::Ref<engine::SceneObject> weak(sound);
  t.run(static_cast<float>(src->clip()->length()) + 0.1f);
  EXPECT_FALSE(weak) << "crash source still there after its clip";

  // Repair restores the mesh within 3 s.
  car.repairNow = true;
  int frames = 0;
  while (car.repairNow && frames < 3 * 60) {
    t.e.frame(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_TRUE(car.repaired);
  EXPECT_LT(worst_dent(car), car.minimumVertDistanceForDamagedMesh);
  EXPECT_LT(frames, 3 * 60);
  RecordProperty("dent_m", std::to_string(dent));
  RecordProperty("sparks_playing", playing);
  RecordProperty("repair_frames", frames);
}

}  // namespace
