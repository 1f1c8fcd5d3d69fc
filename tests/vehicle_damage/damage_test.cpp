// Body damage: which collisions dent, spark and sound; the vertex arithmetic of a dent; the
// maximum-damage bound; repair; per-car mesh copies; the steering-wheel model.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/source.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "tests/vehicle_aids/controller_peer.h"
#include "tests/vehicle_damage/dents.h"
#include "vkt/audio_source_factory.h"
#include "vkt/scene_manager.h"

namespace {
using engine::Vec3;
using Ctl = VKT_CarControllerV3;

// Vehicle 1 at the origin facing +Z, never stepped, as the scene manager's player vehicle.
struct Car {
  engine::Engine e;
  Ctl* car = nullptr;
  engine::SceneObject* wall = nullptr;
  Car() {
    engine::set_log_quiet(true);
    car = spawn();
    auto& manager = e.create_object("VKT Scene Manager").add_component<VKT_SceneManager>();
    manager.activePlayerVehicle = car;
    wall = &e.create_object("Wall");
  }
  ~Car() {
    for (VKT_SceneManager* m : e.find_components<VKT_SceneManager>(true)) m->set_enabled(false);
  }
  Ctl* spawn() {
    return e.spawn(vehicle_template(1), {0, 0, 0}, engine::Quat{1, 0, 0, 0}).get_component<Ctl>();
  }
  // One contact at a world point; the normal points from the wall toward the car; rel is the
  // car's velocity relative to the wall.
  engine::Collision hit(const Vec3& point, const Vec3& normal, const Vec3& rel) const {
    engine::Collision c;
    c.object = wall;
    c.relative_velocity = rel;
    engine::ContactPoint p;
    p.point = point;
    p.normal = normal;
    p.this_collider = car->object().get_component_in_children<engine::BoxCollider>();
    c.contacts = {p};
    return c;
  }
  int sparks_playing() const {
    int n = 0;
    for (const auto& s : car->contactSparkeList) n += s->playing();
    return n;
  }
  int crash_sources() const {
    int n = 0;
    for (const engine::Node* ch : VKT_AudioSourceFactory::Container(car->object())->node().children())
      n += ch->object().name() == "Crash Sound AudioSource";
    return n;
  }
  // A point on the front of the body mesh, in world space.
  Vec3 front_point() const {
    const engine::MeshHolder& body = *car->deformableMeshFilters.front();
    Vec3 best = body.shared_mesh()->vertices.front();
    for (const Vec3& v : body.shared_mesh()->vertices)
      if (v.z > best.z) best = v;
    return body.node().transform_point(best);
  }
};

TEST(CarDamage, WhatEachCollisionDoes) {
  struct Case {
    const char* what;
    Vec3 normal, rel;
    int layer;
    bool event, sparks, sound, dent;
  } cases[] = {
      // Relative speed below minimumCollisionForce (5 m/s): nothing at all.
      {"just under 5 m/s", {0, 0, -1}, {0, 0, 4.99f}, 0, false, false, false, false},
      // |u'| · cos = 5 · 1 = 5 >= 5: the weakest hit that dents.
      {"5 m/s head on", {0, 0, -1}, {0, 0, 5.0f}, 0, true, true, true, true},
      // From straight above: u' = u · (1 - |up · n|) = 0, so it sparks and sounds but dents nothing.
      {"straight from above", {0, 1, 0}, {0, -20, 0}, 0, true, true, true, false},
      // A layer outside damageFilter: only the collision event.
      {"filtered layer", {0, 0, -1}, {0, 0, 20}, 9, true, false, false, false},
  };
  for (const Case& k : cases) {
    Car f;
    f.car->damageFilter = ~engine::layer_bit(9);
    f.wall->set_layer(k.layer);
    int events = 0;
    const auto token = Ctl::OnVKTPlayerCollision.add([&](VKT_CarState*, const engine::Collision&) { ++events; });
    f.car->on_collision(f.hit(f.front_point(), k.normal, k.rel));
    Ctl::OnVKTPlayerCollision.remove(token);
    EXPECT_EQ(events, k.event ? 1 : 0) << k.what;
    EXPECT_EQ(f.sparks_playing(), k.sparks ? f.car->maximumContactSparkle : 0) << k.what;
    EXPECT_EQ(f.crash_sources(), k.sound ? 1 : 0) << k.what;
    EXPECT_EQ(worst_dent(*f.car) > 0.0f, k.dent) << k.what;
    EXPECT_EQ(f.car->repaired, !k.dent) << k.what;
  }
}

TEST(CarDamage, VertexArithmeticOfOneDent) {
  Car f;
  Ctl& c = *f.car;
  // A probe mesh at the car's origin (car at the world origin, unrotated): mesh, car and world
  // coordinates are the same.
  engine::SceneObject& probe = f.e.create_object("Probe", &c.object());
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->vertices = {{0, 0, 0}, {0.5f, 0, 0}, {0.25f, 0, 0}, {0.6f, 0, 0}};
  probe.add_component<engine::MeshHolder>(mesh);
  c.deformableMeshFilters = {engine::Ref<engine::MeshHolder>(probe.get_component<engine::MeshHolder>())};
  c.LoadOriginalMeshData();
  c.maximumDamage = 0;  // unbounded here
  // Hit at the origin at 20 m/s head on (the wall ahead, at +Z): the wall comes at the car at
  // (0, 0, -20), cos = 1, localVector = (0, 0, -20) / 50 = (0, 0, -0.4).
  c.on_collision(f.hit({0, 0, 0}, {0, 0, -1}, {0, 0, 20}));
  ASSERT_EQ(c.localVector, Vec3(0, 0, -0.4f));
  const auto& v = c.deformableMeshFilters[0]->shared_mesh()->vertices;
  // At the contact point: the full push. Its three sines are all 0, so no jitter (and no NaN).
  EXPECT_EQ(v[0], Vec3(0, 0, -0.4f));
  // Exactly damageRadius (0.5) away: untouched. Beyond it: untouched.
  EXPECT_EQ(v[1], Vec3(0.5f, 0, 0));
  EXPECT_EQ(v[3], Vec3(0.6f, 0, 0));
  // Halfway: push -0.4 · (0.5 - 0.25) / 0.5 = -0.2; jitter normalise(sin 0, sin 0, sin 25) / 500 =
  // (0, 0, -1) / 500 since sin 25 < 0: z = -0.2 - 0.002 = -0.202.
  EXPECT_NEAR(v[2].x, 0.25f, 1e-6f);
  EXPECT_NEAR(v[2].y, 0.0f, 1e-6f);
  EXPECT_NEAR(v[2].z, -0.202f, 1e-6f);
}

TEST(CarDamage, ADentPushesTheBodyInWhereverItIsHit) {
  // rel is the car's velocity against the other side (what the physics reports), normal points
  // from the other side into the car. The vertex nearest the hit must move into the body, the way
  // the other side came, never out toward it.
  struct Case {
    const char* what;
    Vec3 outward;  // car-local side that is hit
    Vec3 rel;
  } cases[] = {
      {"nose into a wall", {0, 0, 1}, {0, 0, 20}},
      {"reversing into a post", {0, 0, -1}, {0, 0, -12}},
      {"struck on the right by a car at 15 m/s", {1, 0, 0}, {15, 0, 0}},
      {"struck on the left while driving", {-1, 0, 0}, {-10, 0, 8}},
  };
  for (const Case& k : cases) {
    Car f;
    Ctl& c = *f.car;
    const engine::MeshHolder& body = *c.deformableMeshFilters.front();
    const std::vector<Vec3> before = body.shared_mesh()->vertices;
    std::size_t far = 0;  // the body vertex furthest out on the hit side
    for (std::size_t i = 0; i < before.size(); ++i)
      if (glm::dot(before[i], k.outward) > glm::dot(before[far], k.outward)) far = i;
    c.on_collision(f.hit(body.node().transform_point(before[far]), -k.outward, k.rel));
    ASSERT_FALSE(c.repaired) << k.what;
    const Vec3 moved = body.node().transform_direction(c.deformableMeshFilters.front()->shared_mesh()->vertices[far] -
                                                       before[far]);
    EXPECT_LT(glm::dot(moved, k.outward), -0.05f) << k.what;
    EXPECT_LT(glm::dot(c.localVector, k.outward), 0.0f) << k.what;
  }
}

TEST(CarDamage, MaximumDamageBoundsEveryVertex) {
  struct {
    float maximumDamage;
    bool bounded;
  } cases[] = {{0.05f, true}, {0.0f, false}};
  for (const auto& k : cases) {
    Car f;
    f.car->maximumDamage = k.maximumDamage;
    const Vec3 p = f.front_point();
    for (int i = 0; i < 10; ++i) f.car->on_collision(f.hit(p, {0, 0, -1}, {0, 0, 30}));
    const float worst = worst_dent(*f.car);
    if (k.bounded) {
      EXPECT_LE(worst, k.maximumDamage + 1e-5f);
      EXPECT_GE(worst, k.maximumDamage - 1e-4f);  // reached the bound, not just small
    } else {
      EXPECT_GT(worst, 0.5f);  // ten pushes of up to 30/50 = 0.6 each pile up
    }
  }
}

TEST(CarDamage, RepairConvergesAndAnUndamagedCarDropsTheRequestAtOnce) {
  Car f;
  Ctl& c = *f.car;
  // Undamaged: the request is gone after one frame and nothing moved.
  c.repairNow = true;
  f.e.frame(1.0f / 60.0f);
  EXPECT_FALSE(c.repairNow);
  EXPECT_EQ(worst_dent(c), 0.0f);

  c.on_collision(f.hit(f.front_point(), {0, 0, -1}, {0, 0, 20}));
  const float dent = worst_dent(c);
  ASSERT_GT(dent, 0.1f);
  c.repairNow = true;
  // The gap shrinks by (1 - 2/60) per frame: from 0.4 m to 0.002 m takes
  // ln(200) / -ln(1 - 1/30) = 156 frames, 2.6 s.
  for (int i = 0; i < 60; ++i) f.e.frame(1.0f / 60.0f);
  EXPECT_TRUE(c.repairNow);
  EXPECT_FALSE(c.repaired);
  EXPECT_NEAR(worst_dent(c), dent * std::pow(1.0f - 2.0f / 60.0f, 60.0f), 1e-3f);
  // A new dent during the repair: the repair goes on.
  c.on_collision(f.hit(f.front_point(), {0, 0, -1}, {0, 0, 20}));
  int frames = 0;
  while (c.repairNow && frames < 600) {
    f.e.frame(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_FALSE(c.repairNow);
  EXPECT_TRUE(c.repaired);
  EXPECT_LT(worst_dent(c), c.minimumVertDistanceForDamagedMesh);
  EXPECT_LT(frames, 3 * 60);
}

TEST(CarDamage, EachCarDentsItsOwnMeshes) {
  Car f;
  Ctl* second = f.spawn();
  // Undented cars of one model show the template's meshes: no car holds a copy of its bodywork
  // before something dents it.
  ASSERT_EQ(f.car->deformableMeshFilters.size(), second->deformableMeshFilters.size());
  for (std::size_t i = 0; i < f.car->deformableMeshFilters.size(); ++i) {
    EXPECT_FALSE(f.car->deformableMeshFilters[i]->owns_copy()) << i;
    EXPECT_EQ(f.car->deformableMeshFilters[i]->shared_mesh(), second->deformableMeshFilters[i]->shared_mesh()) << i;
  }
  f.car->on_collision(f.hit(f.front_point(), {0, 0, -1}, {0, 0, 20}));
  ASSERT_GT(worst_dent(*f.car), 0.1f);
  EXPECT_EQ(worst_dent(*second), 0.0f);
  Ctl* third = f.spawn();  // made after the dent, from the same template
  EXPECT_EQ(third->originalMeshData[0].meshVerts, second->originalMeshData[0].meshVerts);
  EXPECT_NE(f.car->deformableMeshFilters[0]->shared_mesh(), second->deformableMeshFilters[0]->shared_mesh());
  // A hit on the nose copies what it reaches, not the back number plate.
  int back_plates = 0;
  for (const auto& h : f.car->deformableMeshFilters) {
    if (h->object().name() == "PlateBack") {
      ++back_plates;
      EXPECT_FALSE(h->owns_copy());
    }
  }
  EXPECT_EQ(back_plates, 1);
  // Repairing the dented car takes it back to the template's shape; the third car never changed.
  f.car->repairNow = true;
  for (int i = 0; i < 600 && f.car->repairNow; ++i) f.e.frame(1.0f / 60.0f);
  EXPECT_LT(worst_dent(*f.car), f.car->minimumVertDistanceForDamagedMesh);
  EXPECT_EQ(worst_dent(*third), 0.0f);
}

TEST(CarDamage, SteeringWheelTurnsFromItsRestWithoutCreeping) {
  Car f;
  Ctl& c = *f.car;
  ASSERT_TRUE(c.SteeringWheel);
  const engine::Quat rest = c.SteeringWheel->node().local_rotation();
  c.FrontLeftWheelCollider->WheelCollider()->steer_angle = 10.0f;
  // 10° of wheel × 3 = 30° about the model's right axis, the same on every frame. (Taking the rest
  // again whenever it reads as zero Euler angles would stack the turn to 60° on the second frame
  // for a model that rests unrotated.)
  const engine::Quat expected = rest * engine::angle_axis(30.0f, engine::kRight);
  for (int i = 0; i < 3; ++i) {
    c.OtherVisuals();
    EXPECT_NEAR(std::fabs(glm::dot(c.SteeringWheel->node().local_rotation(), expected)), 1.0f, 1e-6f) << i;
  }
}

}  // namespace

namespace {

// A dent shows as a darker, scraped patch where the body was pushed in (the deeper, the darker),
// the rest of the paint untouched; a repair brings the colour back with the shape.
TEST(CarDamage, ADentDarkensThePushedInBodyAndRepairRestoresIt) {
  Car f;
  Ctl& c = *f.car;
  c.on_collision(f.hit(f.front_point(), {0, 0, -1}, {0, 0, 20}));
  ASSERT_GT(worst_dent(c), 0.1f);
  const engine::Mesh& body = *c.deformableMeshFilters.front()->shared_mesh();
  const auto& was = c.originalMeshData.front();
  ASSERT_EQ(body.colors.size(), body.vertices.size());
  float deepest = 0, darkest_deep = 1, untouched = 0;
  for (std::size_t k = 0; k < body.vertices.size(); ++k) {
    const float moved = glm::length(body.vertices[k] - was.meshVerts[k]);
    const engine::Vec4 paint = k < (was.meshColors ? was.meshColors->size() : 0u) ? (*was.meshColors)[k] : engine::Vec4{1, 1, 1, 1};
    const float shade = body.colors[k].x / std::max(paint.x, 1e-3f);
    if (moved < 1e-5f) untouched = std::max(untouched, std::fabs(shade - 1.0f));
    if (moved > deepest) {
      deepest = moved;
      darkest_deep = shade;
    }
  }
  EXPECT_LT(darkest_deep, 0.5f);  // the deepest point reads as crumpled
  EXPECT_LT(untouched, 1e-5f);    // paint away from the dent as it was
  c.repairNow = true;
  for (int i = 0; i < 4 * 60 && c.repairNow; ++i) f.e.frame(1.0f / 60.0f);
  ASSERT_FALSE(c.repairNow);
  for (std::size_t k = 0; k < body.vertices.size(); ++k) {
    const engine::Vec4 paint = k < (was.meshColors ? was.meshColors->size() : 0u) ? (*was.meshColors)[k] : engine::Vec4{1, 1, 1, 1};
    ASSERT_NEAR(body.colors[k].x, paint.x, 0.05f) << k;
  }
}

TEST(CarDamage, SparksFlyForTheirDurationAfterEveryHit) {
  // The idle sparks rest between hits (no frame calls); each hit must wake both the particles and
  // the timer that stops them.
  Car f;
  Ctl& c = *f.car;
  ASSERT_EQ(static_cast<int>(c.contactSparkeList.size()), c.maximumContactSparkle);
  for (int i = 0; i < 30; ++i) f.e.frame(1.0f / 60.0f);  // the pool's first 0.15 s play runs out
  for (const auto& s : c.contactSparkeList) EXPECT_TRUE(s->resting());
  for (int hit = 0; hit < 2; ++hit) {
    c.on_collision(f.hit(f.front_point(), {0, 0, -1}, {0, 0, 20}));
    f.e.frame(1.0f / 60.0f);
    EXPECT_EQ(f.sparks_playing(), c.maximumContactSparkle) << hit;
    std::size_t alive = 0;
    for (const auto& s : c.contactSparkeList) alive += s->alive_count();
    EXPECT_GT(alive, 0u) << hit;
    // VKT_OneShotParticles stops each after 0.15 s; a second later the last particle is gone too.
    for (int i = 0; i < 90; ++i) f.e.frame(1.0f / 60.0f);
    EXPECT_EQ(f.sparks_playing(), 0) << hit;
    for (const auto& s : c.contactSparkeList) EXPECT_EQ(s->alive_count(), 0u) << hit;
  }
}

}  // namespace
