// The per-wheel component on the default car: torque split, the motor-torque rules, sleeping.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "engine/physics/wheel.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/wheel_collider.h"

namespace {
using Wheels = TrackCar;
using W = VKT_CarState::WheelType;

// A third rear wheel behind the rear axle, like a lorry's twin axle.
VKT_WheelCollider& add_extra_rear_wheel(VKT_CarControllerV3& car) {
  auto& extra = engine::create_object("ExtraRearWheel", &car.object());
  extra.node().set_local_position({0, 0.3f, -1.9f});
  extra.add_component<engine::PhysicsWheel>().suspension_distance = 0.2f;
  auto& w = extra.add_component<VKT_WheelCollider>();
  car.ExtraRearWheelsCollider.emplace_back(&w);
  return w;
}
}  // namespace

TEST_F(Wheels, TorqueSharePerDriveType) {
  VKT_WheelCollider& extra = add_extra_rear_wheel(*car);
  step();
  // Extra rear wheels take the full engineTorque whenever they are driven, whatever the drive
  // type (even FWD), and none when they are not.
  struct Case {
    W type;
    float bias;
    bool driveExtra;
    float front, rear, extra;
  } cases[] = {{W::FWD, 100, true, 1, 0, 1},         {W::RWD, 100, true, 0, 1, 1},
               {W::AWD, 100, true, 1, 1, 1},         {W::BIASED, 100, true, 0, 1, 1},
               {W::BIASED, 70, true, 0.3f, 0.7f, 1}, {W::BIASED, 0, true, 1, 0, 1},
               {W::RWD, 100, false, 0, 1, 0},        {W::FWD, 100, false, 1, 0, 0}};
  for (const Case& c : cases) {
    car->_wheelTypeChoise = c.type;
    car->biasedWheelTorque = c.bias;
    car->applyEngineTorqueToExtraRearWheelColliders = c.driveExtra;
    for (auto* w : {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider})
      EXPECT_FLOAT_EQ((*w)->TorqueShare(), c.front) << int(c.type) << " " << c.bias;
    for (auto* w : {&car->RearLeftWheelCollider, &car->RearRightWheelCollider})
      EXPECT_FLOAT_EQ((*w)->TorqueShare(), c.rear) << int(c.type) << " " << c.bias;
    EXPECT_FLOAT_EQ(extra.TorqueShare(), c.extra) << int(c.type) << " " << c.bias << " " << c.driveExtra;
    EXPECT_FALSE(extra.IsFront() || extra.IsRear()) << "an extra wheel is neither of the four";
  }
}

TEST_F(Wheels, NoMotorTorqueAboveMaxspeedOrWithTheEngineOff) {
  run(0.5f);
  e.input().hold_axis("Vertical", 1.0f);
  run(3.0f);
  auto rear_torque = [&] { return car->RearLeftWheelCollider->WheelCollider()->motor_torque; };
  ASSERT_GT(rear_torque(), 0.0f);
  car->maxspeed = car->speed - 5.0f;
  step(2);
  EXPECT_EQ(rear_torque(), 0.0f);
  car->maxspeed = 200.0f;
  step(30);
  ASSERT_GT(rear_torque(), 0.0f);
  car->KillEngine();
  step();
  EXPECT_EQ(rear_torque(), 0.0f);
}

TEST_F(Wheels, SteerAndBrakesFollowTheController) {
  VKTSettings::Instance().autoReverse = false;  // the held brake stays a brake at a standstill
  engine::PhysicsWheel* ex = add_extra_rear_wheel(*car).WheelCollider();
  run(0.5f);
  car->steerInput = 0.5f;
  car->steerAngle = 40.0f;
  e.input().hold_axis("Horizontal", 0.5f);
  e.input().hold_axis("Vertical", -1.0f);
  car->ABS = false;
  run(0.5f);
  engine::PhysicsWheel* fl = car->FrontLeftWheelCollider->WheelCollider();
  engine::PhysicsWheel* rl = car->RearLeftWheelCollider->WheelCollider();
  // At rest the steer limit is orgSteerAngle: 40 × 0.5 = 20 degrees.
  EXPECT_NEAR(fl->steer_angle, 20.0f, 0.5f);
  // Full pedal: front brakeTorque, rear half.
  EXPECT_NEAR(fl->brake_torque, car->brakeTorque, 1.0f);
  EXPECT_NEAR(rl->brake_torque, 0.5f * car->brakeTorque, 1.0f);
  // An extra rear wheel never steers and brakes like every wheel but the front pair.
  EXPECT_EQ(ex->steer_angle, 0.0f);
  EXPECT_NEAR(ex->brake_torque, 0.5f * car->brakeTorque, 1.0f);
  // Handbrake: the rear pair at brakeTorque × handbrake, the front (and the extra rear wheel)
  // keep their last brake.
  e.input().hold_axis("Vertical", 0.0f);
  e.input().set_key(VKTSettings::Instance().handbrakeKB, true);
  step(2);
  EXPECT_NEAR(rl->brake_torque, car->brakeTorque, 1.0f);
  EXPECT_NEAR(fl->brake_torque, car->brakeTorque, 1.0f);
  EXPECT_NEAR(ex->brake_torque, 0.5f * car->brakeTorque, 1.0f);
}

TEST_F(Wheels, ASleepingCarsWheelsKeepTheirLastTorques) {
  run(0.5f);
  car->rigid->set_kinematic(true);  // exactly at rest
  car->rigid->set_velocity({0, 0, 0});
  car->rigid->set_angular_velocity({0, 0, 0});
  step(2);
  ASSERT_TRUE(car->isSleeping) << "a released car at rest sleeps";
  engine::PhysicsWheel* rl = car->RearLeftWheelCollider->WheelCollider();
  rl->motor_torque = 123.0f;
  rl->brake_torque = 45.0f;
  step(5);
  EXPECT_EQ(rl->motor_torque, 123.0f);
  EXPECT_EQ(rl->brake_torque, 45.0f);
  e.input().hold_axis("Vertical", 1.0f);
  run(0.5f);
  EXPECT_FALSE(car->isSleeping);
  EXPECT_NE(rl->motor_torque, 123.0f);
}

TEST_F(Wheels, AbsActsOnThePedalAndItsFlagClearsWithTheHandbrake) {
  VKTSettings::Instance().autoReverse = false;
  run(0.5f);
  e.input().hold_axis("Vertical", 1.0f);
  run(8.0f);
  ASSERT_GT(car->speed, 60.0f);
  // Full pedal at speed, until a front wheel reaches the slip threshold and loses its brake.
  e.input().hold_axis("Vertical", -1.0f);
  const engine::PhysicsWheel* fl = car->FrontLeftWheelCollider->WheelCollider();
  const engine::PhysicsWheel* fr = car->FrontRightWheelCollider->WheelCollider();
  bool front_released = false;
  for (int i = 0; i < 120 && !front_released; ++i) {
    step();
    front_released = car->ABSAct && (fl->brake_torque == 0.0f || fr->brake_torque == 0.0f);
  }
  ASSERT_TRUE(front_released);
  // The handbrake takes over (the front pair keeps its last brake): ABS no longer acts on any
  // wheel, and the flag says so.
  e.input().set_key(VKTSettings::Instance().handbrakeKB, true);
  car->handbrakeInput = 1.0f;  // from the very next physics step (the keyboard is read after it)
  step();
  EXPECT_FALSE(car->ABSAct);
}

TEST_F(Wheels, StabilityBrakingPicksTheWheelAgainstTheSlide) {
  run(0.5f);
  car->ABS = false;
  car->brakeTorque = 2000.0f;
  car->ESPStrength = 0.5f;  // k = brakeTorque × ESPStrength = 1000 N·m per unit of slip
  // Under-steer brakes the front wheel on the side away from the rear slide (front-left with a
  // negative rearSlip, front-right with a positive one); over-steer likewise brakes a rear wheel
  // by the front slip. Off, or with the handbrake at 0.5 or more, there is no stability braking.
  struct Case {
    const char* what;
    bool esp, under, over;
    float frontSlip, rearSlip, handbrake;
    float fl, fr, rl, rr;  // N·m
  } cases[] = {
      {"under, rear slides +", true, true, false, 0.1f, 0.4f, 0, 0, 400, 0, 0},
      {"under, rear slides -", true, true, false, 0.1f, -0.4f, 0, 400, 0, 0, 0},
      {"over, front slides +", true, false, true, 0.3f, 0.1f, 0, 0, 0, 0, 300},
      {"over, front slides -", true, false, true, -0.3f, 0.1f, 0, 0, 0, 300, 0},
      {"both", true, true, true, -0.3f, 0.4f, 0, 0, 400, 300, 0},
      {"ESP off", false, true, true, -0.3f, 0.4f, 0, 0, 0, 0, 0},
      {"handbrake at 0.5", true, true, true, -0.3f, 0.4f, 0.5f, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    car->ESP = c.esp;
    car->underSteering = c.under;
    car->overSteering = c.over;
    car->frontSlip = c.frontSlip;
    car->rearSlip = c.rearSlip;
    car->gasInput = car->brakeInput = 0.0f;
    car->handbrakeInput = c.handbrake;
    car->isSleeping = false;
    const float expected[] = {c.fl, c.fr, c.rl, c.rr};
    const engine::Ref<VKT_WheelCollider>* wheels[] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                                      &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
    for (int i = 0; i < 4; ++i) {
      (*wheels[i])->on_physics_step();
      EXPECT_NEAR((*wheels[i])->WheelCollider()->brake_torque, expected[i], 1e-3f) << c.what << ", wheel " << i;
    }
  }
}
