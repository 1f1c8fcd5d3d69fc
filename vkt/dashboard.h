#pragma once
// VKT_Dashboard: the HUD's speed, engine speed, gear and fuel, drawn as interface widgets under its
// own object (which gets a RectPlacement at the bottom centre if it has none).
//
// The readings are plain fields. Either the vehicle side writes them every frame, or `car` names a
// controller and the dashboard copies its speed, engineRPM, maxEngineRPM, gear and fuel itself at
// on_late_frame, after the car has moved.
//
//   speed  km/h, never negative; shown rounded in the player's unit (vkt/units.h)
//   rpm    engine speed; the bar fills rpm / maxRpm
//   gear   1.. forward, 0 neutral, -1 reverse       fuel  litres; the bar fills fuel / fuelCapacity
//
// With `car` active and its tank below 1 litre, the dashboard shows `NoFuelPanel` (the HUD's panel
// with the paid and the video refill). It never hides it; the refills do. While the dashboard is
// disabled (the HUD switched off) the rule does not run.

#include <limits>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"

class VKT_CarState;

class VKT_Dashboard : public engine::Behaviour {
 public:
  float speed = 0.0f;          // km/h
  float rpm = 0.0f;            // rpm
  float maxRpm = 7000.0f;      // rpm at a full bar
  int gear = 0;                // -1 R, 0 N, 1.. forward
  float boost = 0.0f;          // the boost reserve 0..100 (0 for a car without boost); a thin bar
  float fuel = 62.0f;          // litres
  float fuelCapacity = 62.0f;  // litres at a full bar
  float redlineFraction = 0.85f;  // the rpm bar turns red above this share of maxRpm
  engine::Ref<VKT_CarState> car;  // optional: read the readings from this controller
  engine::Ref<engine::SceneObject> NoFuelPanel;  // shown while car's tank holds under 1 litre
  // Where the widgets are made (set before creation); empty: under the dashboard's own object.
  engine::Ref<engine::SceneObject> widgetRoot;

  void on_create() override;
  void on_late_frame() override;

  // "R", "N" or the gear number.
  static std::string gear_text(int gear);

  // The widgets, made in on_create.
  engine::TextLabel* speedText = nullptr;
  engine::TextLabel* unitText = nullptr;  // "km/h" or "mph"
  engine::TextLabel* gearText = nullptr;
  engine::Image* boostBar = nullptr;
  engine::Image* rpmBar = nullptr;
  engine::Image* fuelBar = nullptr;

 private:
  void refresh();
  // What refresh last wrote into the speed and gear texts, for the readings it wrote them for.
  int shown_speed_ = -1, shown_gear_ = std::numeric_limits<int>::min();  // none yet
  std::string speed_written_, gear_written_;
};
