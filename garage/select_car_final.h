#pragma once
// SelectCarFinal: the carrier of the chosen vehicle number across scene loads. Its object carries
// the tag "SelectCarFinal". The carrier of the first visit to the menu stays for the whole run;
// the copy that the menu scene brings on every later visit removes itself at creation.

#include "engine/core/behaviour.h"
#include "garage/showroom_table.h"

class SelectCarFinal : public engine::Behaviour {
 public:
  int SelectCarFinalInt = 0;  // the chosen vehicle number, 1..15; its starting value is the scene's

#define SELECT_FINAL_MEMBER(n) \
  void SelectVehicle##n##Final() { SelectCarFinalInt = n; }
  SHOP_VEHICLES(SELECT_FINAL_MEMBER)
#undef SELECT_FINAL_MEMBER

  void on_create() override;
};
