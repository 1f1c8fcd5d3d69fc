#pragma once
// The line-up: all the cars of content/vehicles.json parked in three rows of five on a plain
// ground in number order (1 at the front left), lit by the sun, seen from ahead and above. For
// looking at the cars side by side (drivetown --scene car-lineup --screenshot FILE); scene 102.

namespace engine {
class Engine;
}

inline constexpr int kCarLineupScene = 102;

void register_car_lineup();
void build_car_lineup(engine::Engine& e);
