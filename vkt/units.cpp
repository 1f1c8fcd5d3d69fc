/*
 * Holds the process-wide speed unit and a revision counter, which UnitText compares each frame to
 * know when its label needs new text.
 */
#include "vkt/units.h"

#include <cmath>

#include "engine/core/scene_object.h"

namespace units {

namespace {
Speed g_unit = Speed::Kmh;
int g_revision = 0;
}  // namespace

Speed speed_unit() { return g_unit; }
void set_speed_unit(Speed u) {
  // Choosing the current unit again leaves the revision alone, so no label is rebuilt.
  if (u == g_unit) return;
  g_unit = u;
  ++g_revision;
}
int speed_unit_revision() { return g_revision; }

float speed_in_unit(float kmh) { return g_unit == Speed::Mph ? kmh / kKmPerMile : kmh; }
const char* speed_unit_label() { return g_unit == Speed::Mph ? "mph" : "km/h"; }
std::string speed_text(float kmh) {
  return std::to_string(static_cast<long>(std::lround(speed_in_unit(kmh)))) + " " + speed_unit_label();
}
const char* sprint_label() { return g_unit == Speed::Mph ? "0-62 mph" : "0-100 km/h"; }

}  // namespace units

void UnitText::refresh() {
  seen_ = units::speed_unit_revision();
  engine::TextLabel* l = label ? label.get() : get_component<engine::TextLabel>();
  // Without a label or `make` the revision still counts as seen.
  if (l && make) l->text = make();
}
