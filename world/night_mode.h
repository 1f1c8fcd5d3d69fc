#pragma once
// NightMode: day and night in the open world. It owns at most one lighting rig at a time (a copy
// of LightDay or LightNight) and sets the scene's sky and ambient intensity with it.
//
//   start (scene 1 only)  spawn the day rig, day sky; the ambient stays as the scene has it
//   SetNight              night sky, the current rig goes after `time` s, a fresh night rig,
//                         ambient intensitynight (0.3)
//   SetDay                the same with the day sky, the day rig and intensityday (1)
//
// The player's car switches its low beams on at nightfall and off at daybreak, as the traffic's
// cars do; the headlamp key still toggles them in between.
//
// Each switch replaces the rig, also when the mode does not change. Nothing is stored: every
// visit of the open world starts by day. In another scene nothing happens at start, and a switch
// simply spawns the rig asked for.

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/core/template.h"
#include "engine/render/material.h"

class NightMode : public engine::Behaviour {
 public:
  std::shared_ptr<engine::Material> SkyDay;    // the day sky (scene)
  std::shared_ptr<engine::Material> SkyNight;  // the night sky (scene)
  engine::Template LightDay;                   // the day rig (scene)
  engine::Template LightNight;                 // the night rig (scene)

  void SetNight();
  void SetDay();

  void on_start() override;

  // The rig spawned last (empty before the first one or once it is gone).
  engine::SceneObject* rig() const { return instantiatedobj.get(); }
  bool night() const { return night_; }
  // Told after every switch (and the start's day) whether it is night now: the HUD shows the
  // mode that is on.
  void add_switch_listener(std::function<void(bool night)> fn) { listeners_.push_back(std::move(fn)); }

 private:
  void Switch(const std::shared_ptr<engine::Material>& sky, const engine::Template& rig, float ambient, bool night);

  engine::Ref<engine::SceneObject> instantiatedobj;
  float time = 0.0f;  // seconds before a replaced rig is destroyed; nothing sets it
  float intensitynight = 0.3f;
  float intensityday = 1.0f;
  bool night_ = false;
  std::vector<std::function<void(bool)>> listeners_;
  void tell();
};
