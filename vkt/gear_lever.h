#pragma once
// VKT_GearLever: the logic of the dashboard's three-position gear lever (its drawing is the
// dashboard's). Moving it switches the active player vehicle to the semi-automatic rules and:
//   position 2  reverse: starts "ChangeGear" with -1 and releases neutral
//   position 1  neutral: NGear held
//   position 0  drive: starts "ChangeGear" with 0 and releases neutral

#include "engine/core/behaviour.h"

class VKT_GearLever : public engine::Behaviour {
 public:
  int position = 0;  // 0 drive, 1 neutral, 2 reverse

  // The lever was moved to `newPosition` (0..2; anything else is ignored).
  void OnGearChanged(int newPosition);
};
