#pragma once
// The economy's level entry types:
//   fuel_station  a fuel station's trigger volume: "position", "rotation"/"yaw", "size" (the box,
//                 metres) and "panel" (the name of the HUD's refill panel, default
//                 "RefillPanel", that driving in shows).

namespace engine::level {
class Registry;
}

void register_economy_level_types(engine::level::Registry& r);
