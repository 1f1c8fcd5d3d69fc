#pragma once
// The pieces the activities' level entries build with: flat-shaded shapes, the interface widgets
// (placed as the scenes place theirs, 1920x1080 reference pixels), and the HUD parts every
// activity shares (clocks, pop-ups, flashes, the speed-limit signs, the minimap), built once per
// level build on the canvas tagged "CanvasVKT".

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/level/level.h"
#include "engine/render/material.h"
#include "engine/ui/widgets.h"
#include "vkt/scene_kit.h"

namespace engine {
class Mesh;
class SceneObject;
}  // namespace engine

namespace activity_kit {

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

// The shapes, widgets and colours of the game's scene builders (vkt/scene_kit.h).
using scene_kit::box;
using scene_kit::button;
using scene_kit::disc;
using scene_kit::kAccent;
using scene_kit::kBlue;
using scene_kit::kGo;
using scene_kit::kNeutral;
using scene_kit::kPanel;
using scene_kit::label;
using scene_kit::panel;

// A mesh scaled on the object, drawn in `m`.
void add_shape(engine::SceneObject& o, Vec3 scale, std::shared_ptr<engine::Mesh> mesh,
               std::shared_ptr<engine::Material> m);

// The HUD of one level build: the canvas, the materials the activities share by name.
struct ActivityHud : engine::level::SharedState {
  engine::SceneObject* hud = nullptr;  // the canvas tagged "CanvasVKT"
  // "HudMapAndSigns", spanning the canvas: the minimap and the speed-limit signs, away while the
  // driving HUD is hidden for a cut-scene (they follow the object tagged "Dashboard").
  engine::SceneObject* map_and_signs = nullptr;
  std::map<std::string, std::shared_ptr<engine::Material>> materials;
  void finish(engine::level::Build& b) override;  // the minimap, once every activity is out

  std::shared_ptr<engine::Material> colour(const std::string& name, Vec4 rgba);
  // The same, glowing in its own colour: seen by night as by day (the gates a course is driven
  // through, which the night's lamps leave in the dark between them).
  std::shared_ptr<engine::Material> glow(const std::string& name, Vec4 rgba);
};

// The build's HUD, with the shared parts built on first use (and a canvas of its own when the
// scene has none: a level tried alone).
ActivityHud& hud_of(engine::level::Build& b);

// The first object of that name, active or not.
engine::SceneObject* find_named(const std::string& name);
// A bold HUD text (tagged with its name when `tagged`).
engine::SceneObject& hud_text(ActivityHud& h, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                              const std::string& t, float font, Vec4 c, bool tagged);
// A HUD panel with a title and a body text.
engine::SceneObject& info_panel(ActivityHud& h, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                                const std::string& title, const std::string& body);
// The panel's close control, "Close" + the panel's name.
void close_button(engine::SceneObject& panel);

}  // namespace activity_kit
