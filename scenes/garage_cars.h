#pragma once
// The cars the garage shows and the world spawns, by vehicle number 1..15, and the three shared
// materials of each (body, wheels, glass) that its paint shop recolours. Until the car factory
// is in the tree the cars are simple stand-ins: a body, a glass cabin, four wheels and the two
// plates ("PlateFront", "PlateBack"), tagged "Player" and named "VehicleN".

#include <memory>
#include <string>

#include "engine/core/template.h"
#include "engine/render/material.h"

namespace garage_cars {

struct CarMaterials {
  std::shared_ptr<engine::Material> body, wheels, glass;
};

// The same objects for every call in a run: a colour set on them shows on every copy.
const CarMaterials& materials(int n);
engine::Template car(int n);
// A short display name for the information panel.
const char* display_name(int n);
// The car's figures for the information panel, as measured on the test track:
// "Top 162 km/h   0-100 km/h 13.0 s" and "55 kW   1,150 kg" (empty where unknown).
std::string figures_line(int n);
std::string power_line(int n);

}  // namespace garage_cars
