// Every car the factory builds carries the vehicle package's lamps, exhaust, skid marks and
// leaning chassis, placed where a player would look for them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "scenes/car_factory.h"
#include "vkt/chassis.h"
#include "vkt/exhaust.h"
#include "vkt/lights.h"
#include "vkt/skidmarks.h"

namespace {
using engine::Vec3;
using T = VKT_Light::LightType;

TEST(CarFactoryEffects, EveryCarHasItsLampsExhaustSkidmarksAndChassis) {
  engine::set_log_quiet(true);
  // Where each lamp type belongs: front (+Z) or back, left (-X), right or both sides, and whether
  // it throws a beam.
  struct Place {
    T type;
    bool front;
    int side;  // -1 left, 1 right, 0 one each side
    bool beam;
  };
  const Place places[] = {{T::LowBeam, true, 0, true},         {T::HighBeam, true, 0, true},
                          {T::Brake, false, 0, true},          {T::Reverse, false, 0, true},
                          {T::IndicatorLeft, true, -1, false}, {T::IndicatorRight, true, 1, false}};
  for (int n = 1; n <= vehicle_count(); ++n) {
    SCOPED_TRACE("vehicle " + std::to_string(n));
    engine::Engine e;
    engine::SceneObject& root = e.spawn(vehicle_template(n), {0, 0, 0}, engine::Quat{1, 0, 0, 0});
    e.frame(1.0f / 60.0f);
    auto* car = root.get_component<VKT_CarControllerV3>();
    ASSERT_TRUE(car && car->chassis);
    const VehicleSpec& s = vehicle_spec(n);

    for (const Place& p : places) {
      int count = 0, front = 0, back = 0, left = 0, right = 0;
      for (VKT_Light* l : root.get_components_in_children<VKT_Light>(true)) {
        if (l->lightType != p.type) continue;
        ++count;
        // Lamps lean with the body and sit on its surface, within the car's outline.
        EXPECT_TRUE(l->node().is_child_of(car->chassis->node()));
        const Vec3 at = root.node().inverse_transform_point(l->node().position());
        EXPECT_LT(std::fabs(at.x), s.width_m / 2);
        EXPECT_GT(std::fabs(at.z), 0.45f * s.length_m);
        EXPECT_LT(std::fabs(at.z), 0.5f * s.length_m + 0.05f);
        (at.z > 0 ? front : back)++;
        (at.x < 0 ? left : right)++;
        ASSERT_NE(l->get_component<engine::Renderer>(), nullptr);
        const engine::Light* beam = l->get_component<engine::Light>();
        EXPECT_EQ(beam != nullptr, p.beam);
        // Never a second sun: the renderer lights the world with the first directional light.
        if (beam) {
          EXPECT_NE(beam->type, engine::LightType::Directional);
        }
        EXPECT_FALSE(l->lit()) << "a new car shows no lamp lit";
      }
      const bool indicator = p.type == T::IndicatorLeft || p.type == T::IndicatorRight;
      EXPECT_EQ(count, 2) << "lamps of type " << static_cast<int>(p.type);
      if (indicator) {
        EXPECT_EQ(front, 1);  // one at each end of its side
        EXPECT_EQ(back, 1);
        EXPECT_EQ(p.side < 0 ? left : right, 2);
      } else {
        EXPECT_EQ(p.front ? front : back, 2);
        EXPECT_EQ(left, 1);
        EXPECT_EQ(right, 1);
      }
    }

    // The exhaust at the back, blowing backwards.
    auto* ex = root.get_component_in_children<VKT_Exhaust>();
    ASSERT_NE(ex, nullptr);
    ASSERT_TRUE(ex->smoke && ex->flame);
    EXPECT_LT(root.node().inverse_transform_point(ex->node().position()).z, -0.45f * s.length_m);
    for (engine::ParticleSystem* ps : {ex->smoke.get(), ex->flame.get()})
      EXPECT_LT(glm::dot(ps->node().up(), root.node().forward()), -0.99f);

    // Skid marks: one strip per wheel, laid in the world, not on the car.
    auto* marks = root.get_component<VKT_Skidmarks>();
    ASSERT_NE(marks, nullptr);
    ASSERT_EQ(marks->wheelCount(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_NE(marks->marksObject(i), nullptr);
      EXPECT_FALSE(marks->marksObject(i)->node().is_child_of(root.node()));
    }
    EXPECT_NE(car->chassis->get_component<VKT_Chassis>(), nullptr);
  }
}

}  // namespace
