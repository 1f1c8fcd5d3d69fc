#pragma once
// Scenery spots, their offer triggers, jumps and the info point.
//
// A scenery spot (one body, placed under two names: BudapestScenery, WienScenery):
//   start-up   read the spot's view count (stored key); the reward marker shows while it is 0
//   Show       (BudapestSceneryShow / WienSceneryShow, the offer panel's button): the player car
//              to the viewpoint (the yaw of the viewpoint, pitch and roll of the spot's own object),
//              the HUD away, the white flash, the fly-by; the panel hides; the first view of the
//              spot pays 1000 and shows "+1000"; every view adds 1 to the stored count
//   fly-by     flash 1 s, then camera 1, 2, 3 for 3 s each with the landmark's caption, then the
//              HUD and the follow camera back: 10 s after the show
//
// Offer triggers (ViewSceneryBudapest, ViewSceneryWien, CircuitRace1) show their panel while
// anything stays inside and hide it when anything leaves; `Triggers` on the car does the same for
// triggers tagged "BudapestScenery" with the panel it found by the tag "BudapestSceneryPanel".
//
// Jumps: the player car entering pays 100 and shows "+100" for 2 s, on every pass.
// Info: the player car entering shows the next of five panels; 2 s later the next one is chosen
// and stored ("infopanel", 0..4), so a restart carries on where the player left off.

#include <array>
#include <cstdint>
#include <string>

#include "activities/entry_filter.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class SceneryShow : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> CanvasVKT;     // the HUD canvas (wallet, HUD switch)
  engine::Ref<engine::SceneObject> CameraVKT;     // the follow camera's object
  engine::Ref<engine::SceneObject> RewardText;    // BudapestSceneryRewardText / WienSceneryRewardText
  std::array<engine::Ref<engine::SceneObject>, 3> Cams;  // Cam1..Cam3 BudapestScenery / WienScenery
  engine::Ref<engine::SceneObject> FlashScreen;
  engine::Ref<engine::SceneObject> Viewpoint;     // TransformBudScenery / TransformWienScenery
  engine::Ref<engine::SceneObject> theCar;        // the player car, looked up at each view
  engine::Ref<engine::SceneObject> Panel;         // BudSceneryPanel / WienSceneryPanel
  engine::Ref<engine::SceneObject> Textplus1000;  // the first view's pop-up
  engine::Ref<engine::SceneObject> Caption;       // BudapestSquareText / WienSchonbrunnText
  std::int32_t views = 0;                         // budsceneryint / wiensceneryint

  const std::string& key() const { return key_; }

  void Show();
  void on_start() override;

 protected:
  explicit SceneryShow(std::string key) : key_(std::move(key)) {}

 private:
  engine::Routine FlyBy();
  std::string key_;
};

class BudapestScenery : public SceneryShow {
 public:
  BudapestScenery() : SceneryShow("budsceneryint") {}
  void BudapestSceneryShow() { Show(); }
};

class WienScenery : public SceneryShow {
 public:
  WienScenery() : SceneryShow("wiensceneryint") {}
  void WienSceneryShow() { Show(); }
};

// A panel shown while anything is inside the trigger (no tag test).
class PanelWhileInside : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> Panel;
  void on_trigger_enter(engine::Collider& other) override { inside_.enter(other); }
  void on_trigger_stay(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;

 private:
  activities::EntryFilter inside_;  // an object leaves when the last of its colliders does
};
class ViewSceneryBudapest : public PanelWhileInside {};  // Panel: SceneryBudapestPanel
class ViewSceneryWien : public PanelWhileInside {};      // Panel: SceneryWienPanel

// On the player car.
class Triggers : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> SceneryBudapestPanel;  // tag "BudapestSceneryPanel"
  void on_start() override;
  void on_trigger_stay(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override;
};

class Jumps : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> CanvasVKT;
  engine::Ref<engine::SceneObject> Textplus100;
  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override { passes_.exit(other); }

 private:
  activities::EntryFilter passes_;  // one pay-out per pass of the car
};

class Info : public engine::Behaviour {
 public:
  std::array<engine::Ref<engine::SceneObject>, 5> InfoPanel;  // InfoPanel1 .. InfoPanel5
  std::int32_t infopanel = 0;                                 // the next panel, 0..4
  void on_create() override;
  void on_trigger_enter(engine::Collider& other) override;
  void on_trigger_exit(engine::Collider& other) override { passes_.exit(other); }

 private:
  activities::EntryFilter passes_;  // one panel per visit of the car
  // setunu .. setcinci: after 2 s, `next` becomes the next panel and is stored.
  engine::Routine SetNext(std::int32_t next);
};
