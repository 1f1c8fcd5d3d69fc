#pragma once
// The player's settings: sound volumes, picture quality, the speed unit and the follow camera's
// defaults. Each is one entry of the preference store under "settings.<name>", written when the
// player changes it on the settings screen and read once at start (load_settings), so a choice
// holds across runs. A stored value outside what its control can set (a volume of 140, shadows of
// 3000 texels, an unknown unit) reads as the default with one log line, as the save's other
// limited entries do (economy/stored_values.h).
//
//   key                        type    values (default first)            goes to
//   settings.master_volume     int     100, 0..100 percent               the mixer's master gain
//   settings.engine_volume     int     100, 0..100                       the engine bus (the car's
//                                                                        engine, turbo, boost)
//   settings.effects_volume    int     100, 0..100                       every other bus
//   settings.shadows           int     1024, 0 (off) 2048 4096 texels    the sun's shadow map
//   settings.draw_distance     int     0 (full), 250 400 550 metres      the renderer's culling
//                                                                        (and its fog)
//   settings.vsync             int     1, 0                              the swap interval
//   settings.render_scale      float   display.render_scale, 0.25..1     the world's pixels
//   settings.units             text    "kmh", "mph"                      printed speeds
//   settings.camera_view       text    "chase", "far_chase", "bonnet",   the follow camera's first
//                                      "orbit"                           view
//   settings.camera_distance   float   1, 0.7..1.5                       chase distance and height
//   settings.field_of_view     int     60, 50..90 degrees                the follow camera's view
//
// Not part of the save file (economy/save_file.h): these belong to the machine the game runs on
// (its speakers, its graphics card, its screen), not to the player's progress, so an export leaves
// them out and an import keeps the ones of this machine (world/save_transfer.h).
//
// Everything is applied live: the mixer at once, the picture before the window's next frame,
// the unit on the next printed speed, the camera's view and framing on its next frame.

#include <string>

#include "engine/core/preferences.h"
#include "vkt/car_camera.h"
#include "vkt/units.h"

struct GameSettings {
  int master_volume = 100;   // percent
  int engine_volume = 100;   // percent
  int effects_volume = 100;  // percent
  int shadows = 1024;        // texels a side; 0 off
  int draw_distance = 0;     // metres; 0 as far as the fog
  bool vsync = true;
  float render_scale = 1.0f;  // of the window's pixels on each side
  units::Speed units = units::Speed::Kmh;
  VKT_CarCamera::Mode camera_view = VKT_CarCamera::Mode::Chase;
  float camera_distance = 1.0f;  // times the chase framing
  int field_of_view = 60;        // degrees, vertical

  bool operator==(const GameSettings&) const = default;
};

namespace settings_keys {
inline constexpr const char* kPrefix = "settings.";
inline constexpr const char* kMasterVolume = "settings.master_volume";
inline constexpr const char* kEngineVolume = "settings.engine_volume";
inline constexpr const char* kEffectsVolume = "settings.effects_volume";
inline constexpr const char* kShadows = "settings.shadows";
inline constexpr const char* kDrawDistance = "settings.draw_distance";
inline constexpr const char* kVsync = "settings.vsync";
inline constexpr const char* kRenderScale = "settings.render_scale";
inline constexpr const char* kUnits = "settings.units";
inline constexpr const char* kCameraView = "settings.camera_view";
inline constexpr const char* kCameraDistance = "settings.camera_distance";
inline constexpr const char* kFieldOfView = "settings.field_of_view";
}  // namespace settings_keys

// The controls' limits and choices, shared by the screen and the reads.
namespace settings_limits {
inline constexpr int kShadowChoices[] = {0, 1024, 2048, 4096};
inline constexpr int kDrawDistanceChoices[] = {0, 250, 400, 550};
inline constexpr float kRenderScaleMin = 0.25f, kRenderScaleMax = 1.0f, kRenderScaleStep = 0.05f;
inline constexpr float kCameraDistanceMin = 0.7f, kCameraDistanceMax = 1.5f;
inline constexpr int kFieldOfViewMin = 50, kFieldOfViewMax = 90;
}  // namespace settings_limits

// "chase", "far_chase", "bonnet", "orbit" / "kmh", "mph": the stored names.
const char* camera_view_id(VKT_CarCamera::Mode m);
const char* units_id(units::Speed u);

// Reads every setting; `render_scale_default` is the one of content/settings.json.
GameSettings load_settings(engine::Preferences& prefs, float render_scale_default = 1.0f);

// The settings in force (those last applied).
const GameSettings& current_settings();
// Puts the settings in force: the mixer of the current engine (when there is one), the display
// settings, the speed unit, the follow cameras' defaults and the cameras of the scene.
void apply_settings(const GameSettings& s);
// Applies s and stores what differs from the settings in force.
void change_settings(engine::Preferences& prefs, const GameSettings& s);
