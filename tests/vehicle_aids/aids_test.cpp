// Handling aids of the controller: anti-roll bars, drift measurement and earnings,
// counter-steering, the steering and traction helpers, ESP and the drift/grip switch.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "economy/money.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/world.h"
#include "tests/vehicle_aids/controller_peer.h"

namespace {
using engine::Vec3;

// The car settled on the track, then frozen: controller and wheels off, no gravity, at rest, so
// that the only thing moving the body is the aid under test. Ground contacts are fed by hand.
struct FrozenCar : TrackCar {
  // Per wheel (FL, FR, RL, RR): travel 0..1, or < 0 for a wheel in the air; sideways slip.
  float travel[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  float sideways[4] = {0, 0, 0, 0};
  FrozenCar() {
    run(1.0f);
    car->set_enabled(false);
    for (int i = 0; i < 4; ++i) {
      wheel(i)->set_enabled(false);
      wheel(i)->WheelCollider()->set_enabled(false);
    }
    engine::PhysicsWorld::of(e).set_gravity({0, 0, 0});
    car->rigid->set_velocity({0, 0, 0});
    car->rigid->set_angular_velocity({0, 0, 0});
    peer().FeedGroundHits([this](const VKT_WheelCollider& w, engine::WheelHit& hit) {
      for (int i = 0; i < 4; ++i)
        if (wheel(i) == &w) {
          if (travel[i] < 0) return false;
          const engine::PhysicsWheel& pw = *w.WheelCollider();
          // The contact sits r + t·d below the mount, in the wheel object's space.
          hit.point = w.node().transform_point({0, -(pw.radius + travel[i] * pw.suspension_distance), 0});
          hit.normal = w.node().up();
          hit.sideways_slip = sideways[i];
          return true;
        }
      return false;
    });
  }
  // Velocity change along the car's up axis over one physics step with only the aid's forces.
  float lift_after_step() {
    const Vec3 up = car->node().up();
    const float before = glm::dot(car->rigid->velocity(), up);
    engine::PhysicsWorld::of(e).physics_step(0.02f);
    return glm::dot(car->rigid->velocity(), up) - before;
  }
};

TEST(AntiRoll, WheelInTheAirCountsAsFullyExtendedAndGetsNoForce) {
  FrozenCar f;
  f.car->antiRollFrontHorizontal = 5000;
  f.car->antiRollRearHorizontal = 5000;
  f.car->antiRollVertical = 1000;
  f.travel[0] = -1;  // front-left in the air
  f.peer().AntiRollBars();
  // Travel FL = 1 (air), the others 0.5:
  //   front roll a = (1 - 0.5)·5000 = 2500: FL would get -2500 (in the air: none), FR +2500
  //   rear roll 0; left pitch c = (1 - 0.5)·1000 = 500: FL -500 (none), RL +500; right pitch 0
  // Net +3000 N up; over 0.02 s that is 3000 / m · 0.02 m/s. Pushing the airborne wheel too
  // would cancel to 0; reading it as compressed (travel 0) would give -3000 N.
  const float expected = 3000.0f / f.car->rigid->mass() * 0.02f;
  EXPECT_NEAR(f.lift_after_step(), expected, 0.02f * expected);
}

TEST(AntiRoll, LevelCarFeelsNothingAndTravelFollowsTheContactHeight) {
  FrozenCar f;
  f.peer().AntiRollBars();
  EXPECT_NEAR(f.lift_after_step(), 0.0f, 1e-5f);
  // FL compressed (0), FR extended (1): a = -5000; FL +5000 up, FR -5000: no net lift but a roll
  // to the right (the compressed left side is pushed up... and the extended right side down).
  f.travel[0] = 0.0f;
  f.travel[1] = 1.0f;
  f.car->antiRollVertical = 0;
  f.peer().AntiRollBars();
  engine::PhysicsWorld::of(f.e).physics_step(0.02f);
  const Vec3 w = f.car->rigid->angular_velocity();
  const float roll = glm::dot(w, f.car->node().forward());
  // Up on the left (-X) and down on the right (+X) turns +Y toward +X: about the forward axis
  // that is a negative rotation.
  EXPECT_LT(roll, -1e-3f);
}

struct DriftCase {
  float slip;
  bool notdriftmode;
  bool pays;
};

TEST(Drift, PaysEveryStepOfASlideOverTheThresholdOnlyDuringTheQuest) {
  const DriftCase cases[] = {
      {0.46f, false, true},   // sliding during the quest
      {-0.46f, false, true},  // either way round
      {0.45f, false, false},  // at the threshold: not yet
      {0.46f, true, false},   // sliding, quest not running
  };
  for (const DriftCase& c : cases) {
    FrozenCar f;
    engine::SceneObject& canvas = f.e.create_object("Canvas");
    Money& money = canvas.add_component<Money>();
    money.Cash = 0;
    f.car->CanvasVKT = canvas;
    if (c.notdriftmode) f.car->notdriftmodetrue();
    else f.car->setnotdriftmode();
    f.sideways[3] = c.slip;  // rear-right
    for (int i = 0; i < 3; ++i) f.peer().DriftMeasurement();
    EXPECT_EQ(f.car->driftingNow, c.pays) << "slip " << c.slip;
    EXPECT_EQ(money.Cash, c.pays ? 3 * CashChange("DriftCash") : 0) << "slip " << c.slip;
  }
}

TEST(Drift, CounterSteeringIsZeroBelowTenKmh) {
  FrozenCar f;
  f.sideways[3] = 0.4f;
  f.car->steerInput = 0.2f;
  struct {
    float speed, driftAngle;
  } cases[] = {{9.9f, 0.0f}, {10.0f, 0.0f}, {10.1f, 0.3f}, {80.0f, 0.3f}};  // 0.75 · 0.4 = 0.3
  for (const auto& c : cases) {
    f.car->speed = c.speed;
    f.peer().DriftMeasurement();
    EXPECT_FLOAT_EQ(f.car->driftAngle, c.driftAngle) << c.speed;
    EXPECT_FLOAT_EQ(f.car->_steerInput(), 0.2f + c.driftAngle) << c.speed;
  }
  // A wheel in the air reads no slip.
  f.travel[3] = -1;
  f.peer().DriftMeasurement();
  EXPECT_FLOAT_EQ(f.car->driftAngle, 0.0f);
}

TEST(SteeringHelper, FirstStepOnlyMakesTheDirectionNodes) {
  TrackCar t;  // never stepped: the helper has not run yet
  VKT_CarControllerV3& car = *t.car;
  ASSERT_FALSE(car.steeringDirection || car.velocityDirection);
  car.velocityAngle = 123.0f;
  car.oldRotation = 77.0f;
  t.peer().SteerHelper();
  ASSERT_TRUE(car.steeringDirection && car.velocityDirection);
  EXPECT_EQ(car.steeringDirection->name(), "Steering Direction");
  EXPECT_EQ(car.steeringDirection->node().local_position(), Vec3(1, 2, 0));
  EXPECT_EQ(car.velocityDirection->name(), "Velocity Direction");
  EXPECT_EQ(car.velocityDirection->node().local_position(), Vec3(-1, 2, 0));
  EXPECT_EQ(car.velocityDirection->node().local_scale(), Vec3(0.1f, 0.1f, 3.0f));
  EXPECT_EQ(car.velocityDirection->node().parent(), &car.node());
  EXPECT_EQ(car.velocityAngle, 123.0f);
  EXPECT_EQ(car.oldRotation, 77.0f);
}

TEST(SteeringHelper, AWheelInTheAirSkipsTheStep) {
  FrozenCar f;  // its nodes were made while it settled
  VKT_CarControllerV3& car = *f.car;
  ASSERT_TRUE(car.steeringDirection && car.velocityDirection);
  f.wheel(0)->WheelCollider()->steer_angle = f.wheel(1)->WheelCollider()->steer_angle = 10.0f;
  car.rigid->set_velocity(car.node().forward() * 20.0f);
  car.rigid->set_angular_velocity({0, 0.5f, 0});

  f.travel[2] = -1;  // rear-left in the air
  car.velocityAngle = 123.0f;
  car.oldRotation = 77.0f;
  const engine::Quat steerBefore = car.steeringDirection->node().local_rotation();
  const Vec3 vBefore = car.rigid->velocity();
  f.peer().SteerHelper();
  EXPECT_EQ(car.velocityAngle, 123.0f);
  EXPECT_EQ(car.oldRotation, 77.0f);
  EXPECT_EQ(car.steeringDirection->node().local_rotation(), steerBefore);
  EXPECT_EQ(car.rigid->velocity(), vBefore);

  // All four down: yaw rate 0.5 rad/s × forward speed clamped to 1 × 57.29578 = 28.65 deg; the
  // steering node shows the front-left wheel's 10°.
  f.travel[2] = 0.5f;
  car.oldRotation = car.node().euler_angles().y;
  f.peer().SteerHelper();
  EXPECT_NEAR(car.velocityAngle, 0.5f * 57.29578f, 1e-3f);
  EXPECT_NEAR(car.oldRotation, car.node().euler_angles().y, 1e-4f);
  EXPECT_NEAR(engine::euler_angles(car.steeringDirection->node().local_rotation()).y, 10.0f, 1e-3f);
}

TEST(TractionHelper, FrontGripDropsOnlyWhenSlidingAgainstTheSteering) {
  FrozenCar f;
  VKT_CarControllerV3& car = *f.car;
  car.tractionHelperStrength = 0.1f;
  // Moving forward and to the right (slip angle 0.2 rad): angle = -asin(sin 0.2) = -0.2.
  const Vec3 v = car.node().forward() * std::cos(0.2f) + car.node().right() * std::sin(0.2f);
  car.rigid->set_velocity(v * 15.0f);
  car.rigid->set_angular_velocity({0, 2.0f, 0});
  struct {
    float steer, stiffness;
  } cases[] = {{10.0f, 1.0f - 0.1f * 2.0f},  // angle · steer < 0: 1 - clamp01(0.1 · |2|) = 0.8
               {-10.0f, 1.0f},               // steering into the slide
               {0.0f, 1.0f}};
  for (const auto& c : cases) {
    f.wheel(0)->WheelCollider()->steer_angle = f.wheel(1)->WheelCollider()->steer_angle = c.steer;
    f.peer().TractionHelper();
    EXPECT_NEAR(car.angle, -0.2f, 1e-3f);
    EXPECT_NEAR(car.angularVelo, 2.0f, 1e-4f);
    EXPECT_NEAR(f.wheel(0)->tractionHelpedSidewaysStiffness, c.stiffness, 1e-5f) << c.steer;
    EXPECT_NEAR(f.wheel(1)->tractionHelpedSidewaysStiffness, c.stiffness, 1e-5f) << c.steer;
  }
}

TEST(ESP, SumsEachAxleAndFlagsAtTheThreshold) {
  FrozenCar f;
  VKT_CarControllerV3& car = *f.car;
  car.ESPThreshold = 0.25f;
  f.sideways[0] = 0.15f;   // FL
  f.sideways[1] = 0.10f;   // FR: front 0.25, at the threshold
  f.sideways[2] = -0.3f;   // RL
  f.travel[3] = -1;        // RR in the air counts 0: rear -0.3
  f.sideways[3] = 0.9f;
  f.peer().ESPCheck();
  EXPECT_NEAR(car.frontSlip, 0.25f, 1e-6f);
  EXPECT_NEAR(car.rearSlip, -0.3f, 1e-6f);
  EXPECT_TRUE(car.underSteering);
  EXPECT_TRUE(car.overSteering);
  EXPECT_TRUE(car.ESPAct);
  f.sideways[0] = 0.1f;
  f.sideways[2] = 0.2f;
  f.peer().ESPCheck();
  EXPECT_FALSE(car.underSteering || car.overSteering || car.ESPAct);
}

TEST(DriftGripSwitch, DriftTurnsOffTractionAndStabilityButNotABS) {
  TrackCar t;
  VKT_CarControllerV3& car = *t.car;
  engine::SceneObject& driftBut = t.e.create_object("DriftMode");
  engine::SceneObject& gripBut = t.e.create_object("GripMode");
  car.DriftMode = driftBut;
  car.GripMode = gripBut;
  gripBut.set_active(false);
  car.ABS = car.TCS = car.ESP = true;

  car.drift();
  EXPECT_FALSE(car.TCS);
  EXPECT_FALSE(car.ESP);
  EXPECT_TRUE(car.ABS);
  EXPECT_FALSE(driftBut.active_self());
  EXPECT_TRUE(gripBut.active_self());

  // Grip turns both back on, even when the preset had them off, and leaves ABS as it was.
  car.ABS = false;
  car.grip();
  EXPECT_TRUE(car.TCS);
  EXPECT_TRUE(car.ESP);
  EXPECT_FALSE(car.ABS);
  EXPECT_TRUE(driftBut.active_self());
  EXPECT_FALSE(gripBut.active_self());
}

}  // namespace
