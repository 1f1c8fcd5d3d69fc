#pragma once
// OpenLevel: the way between the scenes.
//   LoadOpenWorld  starts the loading routine `lvl`: 2 s of game time, then scene 1. Starting it
//                  twice starts two routines; the first to finish loads and the other dies with
//                  the menu. The control that starts it shows the loading screen itself.
//   BackMainMenu   destroys the player's car found at creation (if any), then loads scene 0.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class OpenLevel : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> LoadingScreen;  // the loading screen; never touched here
  engine::Ref<engine::SceneObject> Car;            // the object tagged "Player" at creation

  void LoadOpenWorld() { start_routine(lvl()); }
  void BackMainMenu();

  void on_create() override;

 private:
  engine::Routine lvl();
};
