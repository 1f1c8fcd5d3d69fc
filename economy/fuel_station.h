#pragma once
// VKT_FuelStation: the trigger volume of a fuel station. The player's car (the object tagged
// "Player") driving in shows `RefillPanel` with the free refill; driving out hides it. Anything
// else passing through is ignored.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class VKT_FuelStation : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> RefillPanel;  // the refill panel (scene)

  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;
};
