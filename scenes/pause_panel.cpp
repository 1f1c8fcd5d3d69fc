/*
 * Builds the pause control and the closed panel, and ties each button to a component through an
 * engine::Ref captured by value. PauseCode and OpenLevel are handed in by the scene, while the
 * controls and settings screens are created here.
 */
#include "scenes/pause_panel.h"

#include "engine/core/ref.h"
#include "scenes/car_factory.h"
#include "vkt/scene_kit.h"
#include "world/controls_screen.h"
#include "world/open_level.h"
#include "world/pause_code.h"
#include "world/settings_screen.h"

namespace kit = scene_kit;

engine::SceneObject& build_pause_panel(engine::SceneObject& hud, engine::SceneObject& options, PauseCode& pause,
                                       OpenLevel& level) {
  // The click handlers outlive this call, so they hold Refs and test them on each click. Capturing
  // the reference parameters instead would leave a handler with nothing to test once its component
  // is gone.
  engine::Ref<PauseCode> pr(pause);
  engine::Ref<OpenLevel> lr(level);
  auto& pause_panel = kit::panel("PausePanel", hud, {0.5f, 0.5f}, {0, 0}, {620, 360}, {0.05f, 0.06f, 0.09f, 0.92f});
  kit::label("PausedText", pause_panel, {0.5f, 0}, {0, 30}, {560, 70}, "PAUSED", 56).bold = true;
  pause.pausePanel = pause_panel;
  // This button sits on the options, not on the panel, so it stays reachable while the panel is
  // inactive.
  kit::button("Pause", options, {0.5f, 0.5f}, {0, 0}, {150, 90}, "II", kit::kNeutral, [pr] {
    if (pr) pr->Paused();
  }, 46);
  kit::button("Resume", pause_panel, {0.5f, 1}, {-150, -40}, {260, 90}, "RESUME", kit::kGo, [pr] {
    if (pr) pr->Resume();
  }, 34);
  kit::button("BackMainMenu", pause_panel, {0.5f, 1}, {150, -40}, {260, 90}, "MENU", kit::kDanger,
              [lr] { if (lr) lr->BackMainMenu(); }, 34);
  // The controls screen left of the middle, the settings right of it; both open over the pause.
  engine::Ref<ControlsScreen> controls_screen(build_controls_screen());
  kit::button("ControlsButton", pause_panel, {0.5f, 0}, {-150, 126}, {260, 80}, "CONTROLS", kit::kNeutral,
              [controls_screen] { if (controls_screen) controls_screen->Open(); }, 30);
  engine::Ref<SettingsScreen> settings(build_settings_screen(car_object_names()));
  kit::button("OpenSettings", pause_panel, {0.5f, 0}, {150, 126}, {260, 80}, "SETTINGS", kit::kNeutral,
              [settings] { if (settings) settings->Open(); }, 30);
  pause_panel.set_active(false);
  return pause_panel;
}
