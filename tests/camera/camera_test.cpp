// The follow camera against walls: the real car on the test track, walls put around it, the
// camera given time to settle. Wherever the car stands the camera ends outside every box (by more
// than its near plane), and with the way clear it keeps its full distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "vkt/scene_kit.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/car_camera.h"

namespace {
using engine::Vec3;

struct Box {
  Vec3 centre, size;  // world, axis-aligned
};

// Distance from a point to an axis-aligned box, 0 inside.
float outside_by(const Box& b, const Vec3& p) {
  const Vec3 h = b.size * 0.5f;
  const Vec3 d = glm::max(glm::abs(p - b.centre) - h, Vec3{0, 0, 0});
  return glm::length(d);
}

// Whether the segment a..b passes through the box (slab test).
bool crosses(const Box& b, const Vec3& a, const Vec3& p) {
  const Vec3 lo = b.centre - b.size * 0.5f, hi = b.centre + b.size * 0.5f, d = p - a;
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-9f) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    float ta = (lo[i] - a[i]) / d[i], tb = (hi[i] - a[i]) / d[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

struct CameraOnTrack : TrackCar {
  VKT_CarCamera* cam = nullptr;
  std::vector<Box> boxes;
  void SetUp() override {
    TrackCar::SetUp();
    cam = e.find_component<VKT_CarCamera>();
    ASSERT_NE(cam, nullptr);
  }
  // Walls given in the car's frame (x right, z forward, y up from the ground), turned with it.
  void wall(const Vec3& local_centre, const Vec3& size) {
    const Vec3 c = car->node().position() + car->node().rotation() * local_centre;
    // The car's heading is a multiple of 90 degrees in these cases: swap the sizes when turned.
    const Vec3 r = car->node().right();
    const Vec3 world_size = std::abs(r.x) > 0.5f ? size : Vec3{size.z, size.y, size.x};
    scene_kit::box("Wall", nullptr, c, world_size, engine::Material::make("Wall", {0.6f, 0.6f, 0.6f, 1}))
        .add_component<engine::BoxCollider>(Vec3{1, 1, 1});
    boxes.push_back({c, world_size});
  }
  // The camera's least distance from any box; 0 as well when a box stands between it and the car.
  float worst() const {
    float w = 1e9f;
    const Vec3 eye = car->node().position() + Vec3{0, 1.0f, 0};
    for (const Box& b : boxes)
      w = std::min(w, crosses(b, eye, cam->node().position()) ? 0.0f : outside_by(b, cam->node().position()));
    return w;
  }
};

struct Case {
  const char* name;
  float heading;  // degrees, the car's turn before the walls go up
  // Walls: centre (car frame, z measured from the car's tail when tail is set) and size.
  struct Wall {
    Vec3 at, size;
  };
  std::vector<Wall> walls;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct CameraAgainstWalls : CameraOnTrack, ::testing::WithParamInterface<Case> {
  void SetUp() override { CameraOnTrack::SetUp(); }
};

TEST_P(CameraAgainstWalls, EndsOutsideEveryWall) {
  const Case& c = GetParam();
  car->node().set_rotation(engine::euler({0, c.heading, 0}));
  run(0.5f);
  cam->SetTarget(&car->object());
  const float tail = -cam->target_length() / 2;
  for (const Case::Wall& w : c.walls) wall({w.at.x, w.at.y, w.at.z < 0 ? tail + w.at.z : -tail + w.at.z}, w.size);
  float least = 1e9f;
  for (int i = 0; i < 120; ++i) {  // 2 s
    step();
    if (i >= 30) least = std::min(least, worst());
  }
  const float near = cam->object().get_component<engine::Camera>()->near_clip;
  EXPECT_GT(least, near) << "camera " << least << " m from the nearest wall";
  RecordProperty("clearance_m", std::to_string(least));
  RecordProperty("camera_distance_m", std::to_string(cam->clear_distance()));
}

// z < 0: that far behind the tail; z >= 0: that far ahead of the nose.
INSTANTIATE_TEST_SUITE_P(
    Table, CameraAgainstWalls,
    ::testing::Values(Case{"back_to_a_building", 0, {{{0, 6, -5.6f}, {20, 12, 10}}}},
                      Case{"back_to_a_building_turned", 90, {{{0, 6, -5.4f}, {20, 12, 10}}}},
                      Case{"sideways_in_an_alley", 0, {{{0, 6, -5.5f}, {30, 12, 10}}, {{0, 6, 5.5f}, {30, 12, 10}}}},
                      Case{"lengthwise_in_a_narrow_alley", 0, {{{-6.5f, 6, -20}, {10, 12, 60}}, {{6.5f, 6, -20}, {10, 12, 60}}}},
                      Case{"into_a_corner", 180, {{{0, 6, -5.8f}, {20, 12, 10}}, {{-6.2f, 6, -6}, {10, 12, 14}}}},
                      Case{"under_a_low_deck", 0, {{{0, 2.4f, -5}, {12, 0.6f, 8}}}},
                      Case{"a_pillar_behind", 0, {{{0, 3, -3}, {1, 6, 1}}}},
                      Case{"a_wall_behind_at_an_angle", 30, {{{0, 2, -2.0f}, {12, 4, 1}}}},
                      Case{"open_road", 0, {}}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST_F(CameraOnTrack, CloseWhenCrowdedOutAgainSmoothlyWhenClear) {
  run(0.5f);
  cam->SetTarget(&car->object());
  run(2.0f);
  const float open = glm::length(cam->node().position() - car->node().position());
  ASSERT_GT(open, 5.0f);

  // A pillar right behind the car: the camera comes in at once.
  const float back = -cam->target_length() / 2;
  wall({0, 3, back - 2}, {1.2f, 6, 1.2f});
  engine::SceneObject* pillar = e.find("Wall");
  step(2);
  EXPECT_GT(worst(), 0.3f);
  const float crowded = glm::length(cam->node().position() - car->node().position());
  EXPECT_LT(crowded, 0.6f * open);

  // Gone: the camera goes back out over a second or so, not in one frame.
  e.destroy(*pillar);
  boxes.clear();
  step(2);
  const float first = glm::length(cam->node().position() - car->node().position());
  EXPECT_LT(first, 0.8f * open);
  run(3.0f);
  EXPECT_NEAR(glm::length(cam->node().position() - car->node().position()), open, 0.3f);
}

TEST_F(CameraOnTrack, ReversingKeepsTheCarInFrontOfTheLensAndBiggerCarsFurtherAway) {
  run(0.5f);
  cam->SetTarget(&car->object());
  run(1.0f);
  // Backing up fast: the camera lags, but keeps its share of the distance.
  car->rigid->set_velocity(-car->node().forward() * 8.0f);
  float closest = 1e9f;
  for (int i = 0; i < 60; ++i) {
    car->rigid->set_velocity(-car->node().forward() * 8.0f);
    step();
    Vec3 flat = cam->node().position() - car->node().position();
    flat.y = 0;
    closest = std::min(closest, glm::length(flat));
  }
  EXPECT_GT(closest, 0.75f * cam->distance);

  // The same camera on a car twice as long and tall stands further back.
  engine::SceneObject& big = e.create_object("Big");
  big.node().set_position(car->node().position() + Vec3{30, 0, 0});
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->vertices = {{-1, 0, -4.3f}, {1, 2.9f, 4.3f}};
  mesh->recalculate_bounds();
  big.add_component<engine::MeshHolder>(mesh);
  cam->SetTarget(&big);
  EXPECT_NEAR(cam->target_length(), 8.6f, 0.01f);
  run(1.0f);
  const float far = glm::length(cam->node().position() - big.node().position());
  cam->SetTarget(&car->object());
  run(1.0f);
  const float near = glm::length(cam->node().position() - car->node().position());
  EXPECT_GT(far, 1.6f * near);
}

TEST_F(CameraOnTrack, TheCameraKeyCyclesTheViews) {
  run(0.5f);
  cam->SetTarget(&car->object());
  std::vector<VKT_CarCamera::Mode> seen;
  for (int i = 0; i < VKT_CarCamera::kModeCount + 1; ++i) {
    seen.push_back(cam->mode);
    e.input().set_key(cam->cycleKey, true);
    step();
    e.input().set_key(cam->cycleKey, false);
    step(30);
    if (cam->mode == VKT_CarCamera::Mode::Bonnet) {
      // On the car, ahead of its middle, looking the way it faces.
      const Vec3 local = car->node().inverse_transform_point(cam->node().position());
      EXPECT_GT(local.z, 0.0f);
      EXPECT_GT(glm::dot(cam->node().forward(), car->node().forward()), 0.95f);
    }
  }
  using M = VKT_CarCamera::Mode;
  EXPECT_EQ(seen, (std::vector<M>{M::Chase, M::FarChase, M::Bonnet, M::Orbit, M::Chase}));

  // Orbit: the look input swings the camera round to the car's side.
  while (cam->mode != M::Orbit) cam->CycleMode();
  step(30);
  e.input().set_look_rate({90, 0});
  run(1.0f);
  e.input().set_look_rate({0, 0});
  step(60);
  const Vec3 local = car->node().inverse_transform_point(cam->node().position());
  EXPECT_GT(std::abs(local.x), std::abs(local.z)) << "still behind the car after a quarter turn";
}

}  // namespace
