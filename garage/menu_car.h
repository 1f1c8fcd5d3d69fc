#pragma once
// MenuCar: an empty marker on the showroom's cars; it has no behaviour.

#include "engine/core/behaviour.h"

class MenuCar : public engine::Behaviour {};
