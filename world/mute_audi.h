#pragma once
// MuteAudi: the global listener volume by scene, set when it starts: 0 in the main menu (the
// showroom car's engine can't be heard), 1 in every other scene.

#include "engine/core/behaviour.h"

class MuteAudi : public engine::Behaviour {
 public:
  void on_start() override;
};
