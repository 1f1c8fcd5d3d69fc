// The wallet's calls into the showroom. They need the garage's CarSelectMenu; until the garage
// lands in the tree the vehicle-2 unlock has nobody to hand over to.
#include "economy/money.h"

#if __has_include("garage/car_select_menu.h")
#include "garage/car_select_menu.h"
#define MONEY_HAS_SHOWROOM 1
#endif

void Money::ConfirmVehicle2() {
#ifdef MONEY_HAS_SHOWROOM
  if (CarSelectMenu* menu = carselmen.get()) menu->confirmbuyvehicle2();
#endif
}
