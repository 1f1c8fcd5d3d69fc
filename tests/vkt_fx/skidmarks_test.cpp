// Skid marks of the default car: which slips leave marks, the strip's bounded, recycled budget,
// and a real slide on the test track.
#include <algorithm>
#include <string>

#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "tests/vkt_fx/fx_fixture.h"
#include "vkt/wheel_collider.h"

namespace {
using engine::Vec3;

using Skidmarks = FxTrack;

engine::WheelHit hit_at(float z, float forward_slip, float sideways_slip) {
  engine::WheelHit h;
  h.point = {2.0f, 0.0f, z};
  h.forward_slip = forward_slip;
  h.sideways_slip = sideways_slip;
  return h;
}

const engine::Mesh& strip_mesh(const VKT_Skidmarks& m, std::size_t wheel) {
  return *m.marksObject(wheel)->get_component<engine::MeshHolder>()->shared_mesh();
}

TEST_F(Skidmarks, OnlyAHighSlipLeavesAMark) {
  VKT_Skidmarks& m = skidmarks();
  // Thresholds: forward 0.5 (spin or lock), sideways 0.25; either side of zero.
  struct Case {
    float forward, sideways;
    bool marks;
  };
  const Case cases[] = {{0.0f, 0.0f, false},  {0.45f, 0.2f, false}, {-0.45f, -0.2f, false},
                        {0.6f, 0.0f, true},   {-1.0f, 0.0f, true},  {0.0f, 0.3f, true},
                        {0.0f, -0.3f, true},  {0.3f, 0.5f, true}};
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("forward " + std::to_string(c.forward) + " sideways " + std::to_string(c.sideways));
    const std::size_t wheel = n++ % m.wheelCount();
    const std::size_t before = m.quadCount(wheel);
    for (int k = 0; k < 3; ++k) {
      const engine::WheelHit h = hit_at(1.0f * static_cast<float>(k) + 100.0f * static_cast<float>(wheel), c.forward, c.sideways);
      m.Track(wheel, &h);
    }
    EXPECT_EQ(m.quadCount(wheel) - before, c.marks ? 2u : 0u);
    m.Track(wheel, nullptr);  // ends the strip: the next case starts its own
  }
}

TEST_F(Skidmarks, AStripStaysWithinItsBudgetAndKeepsTheNewestMarks) {
  VKT_Skidmarks& m = skidmarks();
  m.maxVerticesPerWheel = 20;  // ten sections
  // Two slides with a gap: the gap is not bridged.
  for (int k = 0; k < 4; ++k) {
    const engine::WheelHit h = hit_at(static_cast<float>(k), 0.0f, 0.6f);
    m.Track(0, &h);
  }
  m.Track(0, nullptr);  // the wheel lifts
  for (int k = 10; k < 14; ++k) {
    const engine::WheelHit h = hit_at(static_cast<float>(k), 0.0f, 0.6f);
    m.Track(0, &h);
  }
  EXPECT_EQ(m.vertexCount(0), 16u);
  EXPECT_EQ(m.quadCount(0), 6u);  // 3 + 3, none across the gap

  // A long slide: the budget holds and the oldest sections give way.
  float z = 20.0f;
  for (int k = 0; k < 200; ++k, z += 0.5f) {
    const engine::WheelHit h = hit_at(z, -1.0f, 0.0f);
    m.Track(0, &h);
    ASSERT_LE(m.vertexCount(0), 20u);
  }
  EXPECT_EQ(m.vertexCount(0), 20u);
  EXPECT_EQ(m.quadCount(0), 9u);  // ten sections in one run: nine quads between them

  step();  // the mesh follows in the next physics step
  const engine::Mesh& mesh = strip_mesh(m, 0);
  ASSERT_EQ(mesh.vertices.size(), 20u);
  ASSERT_EQ(mesh.indices.size(), 9u * 6u);
  for (std::uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
  // What is left is the last ten sections: z from 20 + 190 × 0.5 = 115 to 119.5, none older.
  const float last = z - 0.5f;
  float lo = 1e9f, hi = -1e9f;
  for (const Vec3& v : mesh.vertices) {
    lo = std::min(lo, v.z);
    hi = std::max(hi, v.z);
    EXPECT_NEAR(v.y, 0.02f, 1e-4f);  // lifted off the ground
  }
  EXPECT_NEAR(hi, last, 1e-3f);
  EXPECT_NEAR(lo, last - 9 * 0.5f, 1e-3f);
  // No quad joins the newest section to the oldest.
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    float zmin = 1e9f, zmax = -1e9f;
    for (std::size_t k = 0; k < 3; ++k) {
      zmin = std::min(zmin, mesh.vertices[mesh.indices[t + k]].z);
      zmax = std::max(zmax, mesh.vertices[mesh.indices[t + k]].z);
    }
    EXPECT_LE(zmax - zmin, 0.5f + 1e-3f);
  }
}

TEST_F(Skidmarks, AHardTurnAtSpeedLeavesMarksWithinTheBudget) {
  VKT_Skidmarks& m = skidmarks();
  m.maxVerticesPerWheel = 40;
  const VKTSettings& s = VKTSettings::Instance();
  auto total_quads = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < m.wheelCount(); ++i) n += m.quadCount(i);
    return n;
  };

  // Up to speed in a straight line; then straight rolling at speed grips and lays nothing.
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < frames(20.0f) && car->speed < 70.0f; ++i) step();
  ASSERT_GE(car->speed, 70.0f);
  e.input().hold_axis("Vertical", 0.3f);
  run(0.5f);
  const std::size_t straight = total_quads();
  run(1.0f);
  EXPECT_EQ(total_quads(), straight) << "marks while gripping in a straight line";

  // Full lock with the handbrake: the car slides.
  e.input().hold_axis("Horizontal", 1.0f);
  e.input().set_key(s.handbrakeKB, true);
  bool slid = false;
  for (int i = 0; i < frames(3.0f); ++i) {
    step();
    for (std::size_t w = 0; w < m.wheelCount(); ++w) ASSERT_LE(m.vertexCount(w), 40u);
    slid = slid || std::fabs(car->RearLeftWheelCollider->WheelCollider()->ground_hit().sideways_slip) > 0.45f;
  }
  EXPECT_TRUE(slid) << "the car never slid";
  EXPECT_GT(total_quads(), straight);
  // The marks lie on the road where the car went, not where it started.
  std::size_t most = 0;
  for (std::size_t w = 1; w < m.wheelCount(); ++w)
    if (m.vertexCount(w) > m.vertexCount(most)) most = w;
  const engine::Mesh& rear = strip_mesh(m, most);
  ASSERT_FALSE(rear.vertices.empty());
  const Vec3 c = rear.bounds().center();
  EXPECT_LT(std::fabs(c.y - 0.02f), 0.1f);
  EXPECT_LT(glm::length(Vec3{c.x, 0, c.z} - Vec3{car->node().position().x, 0, car->node().position().z}), 60.0f);
}

}  // namespace
