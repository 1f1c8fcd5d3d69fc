#pragma once
// The unit the player reads speeds in: km/h or mph. Everything the game computes stays in km/h;
// only what is printed for the player follows this choice (the HUD's speed, the showroom's
// figures, the telemetry plot). Speed-limit signs keep their numbers as posted, and the rewards'
// speed bands stay in km/h.
//
// The choice is process-wide (the settings screen sets it, the settings' store holds it); texts
// made once from it can follow a later change with UnitText below.

#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/ui/widgets.h"

namespace units {

enum class Speed { Kmh, Mph };

inline constexpr float kKmPerMile = 1.609344f;

Speed speed_unit();
void set_speed_unit(Speed u);
// Grows on every change of the unit.
int speed_unit_revision();

// A speed in km/h in the player's unit.
float speed_in_unit(float kmh);
// "km/h" or "mph".
const char* speed_unit_label();
// The speed in the player's unit, rounded to a whole number, with the unit: "100 km/h", "62 mph".
std::string speed_text(float kmh);
// The usual sprint of the unit: "0-100 km/h" or "0-62 mph" (the same run: 100 km/h is 62.1 mph).
const char* sprint_label();

}  // namespace units

// Keeps a label's text made from the speed unit: `make` runs at enable and again whenever the unit
// changes.
class UnitText : public engine::Behaviour {
 public:
  engine::Ref<engine::TextLabel> label;  // empty: the TextLabel on this object
  std::function<std::string()> make;

  void on_enable() override { refresh(); }
  void on_frame() override {
    if (seen_ != units::speed_unit_revision()) refresh();
  }
  void refresh();

 private:
  int seen_ = -1;
};
