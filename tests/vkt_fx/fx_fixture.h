#pragma once
// The default car on the test track, keyboard-driven, with handles on its lamps, exhaust, skid
// marks and chassis as the car factory puts them on.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "tests/vehicle/car_fixture.h"
#include "vkt/chassis.h"
#include "vkt/exhaust.h"
#include "vkt/lights.h"
#include "vkt/skidmarks.h"

struct FxTrack : TrackCar {
  using T = VKT_Light::LightType;
  void SetUp() override {
    TrackCar::SetUp();
    VKTSettings::Instance().controllerType = VKTSettings::ControllerType::Keyboard;
    step();  // on_start of every component
  }
  std::vector<VKT_Light*> lamps(T type) const {
    std::vector<VKT_Light*> out;
    for (VKT_Light* l : car->object().get_components_in_children<VKT_Light>(true))
      if (l->lightType == type) out.push_back(l);
    return out;
  }
  // Every lamp of the type lit (true) or every one dark (false); -1 when they disagree.
  int lit(T type) const {
    int on = 0, n = 0;
    for (VKT_Light* l : lamps(type)) {
      on += l->lit();
      ++n;
    }
    return on == 0 ? 0 : (on == n ? 1 : -1);
  }
  VKT_Exhaust& exhaust() const { return *car->object().get_component_in_children<VKT_Exhaust>(); }
  VKT_Skidmarks& skidmarks() const { return *car->get_component<VKT_Skidmarks>(); }
  VKT_Chassis& chassis() const { return *car->chassis->get_component<VKT_Chassis>(); }
  // Frames (one physics step each) in `seconds` of game time.
  int frames(float seconds) const { return static_cast<int>(seconds / e.time().fixed_delta_time + 0.5f); }
  void tap(engine::Key k) {
    e.input().set_key(k, true);
    step();
    e.input().set_key(k, false);
    step();
  }
};
