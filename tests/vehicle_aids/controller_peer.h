#pragma once
// Test access to the controller's seams (it names this class its friend), and the default car
// on the test track for the car-effects tests.
#include <functional>

#include "engine/core/engine.h"
#include "engine/physics/wheel.h"
#include "engine/platform/log.h"
#include "scenes/test_track.h"
#include "vehicle/car_controller.h"
#include "vkt/scene_manager.h"
#include "vkt/wheel_collider.h"

class VKT_CarControllerTestPeer {
 public:
  explicit VKT_CarControllerTestPeer(VKT_CarControllerV3& car) : c(car) {}
  VKT_CarControllerV3& c;

  void AntiRollBars() { c.AntiRollBars(); }
  void DriftMeasurement() { c.DriftMeasurement(); }
  void SteerHelper() { c.SteerHelper(); }
  void TractionHelper() { c.TractionHelper(); }
  void ESPCheck() { c.ESPCheck(); }
  void EngineSounds() { c.EngineSounds(); }
  void OtherSounds() { c.OtherSounds(); }
  void ReversingSound() { c.ReversingSound(); }
  void PlayGearShiftSound() { c.PlayGearShiftSound(); }
  void PlayEngineStartSound() { c.PlayEngineStartSound(); }
  void TurboSoundStep() { c.TurboSoundStep(); }
  void BoostSoundStep(bool boosting) { c.BoostSoundStep(boosting); }
  void FeedGroundHits(std::function<bool(const VKT_WheelCollider&, engine::WheelHit&)> f) {
    c.groundHitSource = f ? std::make_unique<std::function<bool(const VKT_WheelCollider&, engine::WheelHit&)>>(std::move(f))
                          : nullptr;
  }
};

// The test track with its default car (vehicle 1) at the spawn point, before its first frame.
struct TrackCar {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  TrackCar() {
    engine::set_log_quiet(true);
    build_test_track(e);
    car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  }
  // The scene manager keeps its event handlers past the engine's end; switching it off first
  // unhooks them before the next test's cars announce themselves.
  ~TrackCar() {
    for (VKT_SceneManager* m : e.find_components<VKT_SceneManager>(true)) m->set_enabled(false);
  }
  VKT_CarControllerTestPeer peer() { return VKT_CarControllerTestPeer(*car); }
  void run(float seconds, float dt = 1.0f / 60.0f) {
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) e.frame(dt);
  }
  // The four wheels in the order FL, FR, RL, RR.
  VKT_WheelCollider* wheel(int i) const {
    const engine::Ref<VKT_WheelCollider>* w[] = {&car->FrontLeftWheelCollider, &car->FrontRightWheelCollider,
                                                 &car->RearLeftWheelCollider, &car->RearRightWheelCollider};
    return w[i]->get();
  }
};
