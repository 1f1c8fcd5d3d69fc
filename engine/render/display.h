#pragma once
// The player's picture settings, as the window layer applies them. Game code writes them with
// set_display_settings() at any time; the window reads them before it draws each frame and
// applies what changed at once (a new shadow map, the swap interval, the scaled framebuffer).
// Headless runs keep them and draw nothing.
//
//   shadow_map_size  texels on each side of the sun's shadow map: 0 (no shadows), 1024, 2048
//                    or 4096; anything else is brought to the nearest of those
//   draw_distance_m  nothing farther is drawn (metres); 0: as far as the camera and the fog allow
//   vsync            frames wait for the display's refresh
//   render_scale     the world's share of the window's pixels on each side, 0.25..1

#include <cstdint>

namespace engine {

struct DisplaySettings {
  int shadow_map_size = 1024;
  float draw_distance_m = 0.0f;
  bool vsync = true;
  float render_scale = 1.0f;

  bool operator==(const DisplaySettings&) const = default;
};

inline constexpr int kShadowMapSizes[] = {0, 1024, 2048, 4096};

// The settings in force; each write brings its values into range and bumps the revision.
const DisplaySettings& display_settings();
void set_display_settings(const DisplaySettings& s);
// Grows by one on every set_display_settings(): the window applies a revision once.
std::uint64_t display_settings_revision();

}  // namespace engine
