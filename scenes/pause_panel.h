#pragma once
// The pause of the world scenes, one build for the open world and the online world: the pause
// control "Pause" (II) on the HUD's options, and the panel "PausePanel" over the HUD, built closed:
//
//   PAUSED
//   [CONTROLS]  [SETTINGS]     the controls screen and the settings screen, over the pause
//   [RESUME]    [MENU]         PauseCode.Resume; OpenLevel.BackMainMenu ("BackMainMenu")
//
// Escape and the pad's Start go through PauseCode itself. Whether the pause stops time is the
// PauseCode's `freezes` (the online world keeps time running; see world/pause_code.h).

namespace engine {
class SceneObject;
}
class OpenLevel;
class PauseCode;

// Binds `pause` to the panel it builds on `hud` and puts the pause control on `options`.
engine::SceneObject& build_pause_panel(engine::SceneObject& hud, engine::SceneObject& options, PauseCode& pause,
                                       OpenLevel& level);
