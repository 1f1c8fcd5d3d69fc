#pragma once
// The windowed platform: an SDL2 window with an OpenGL 3.3 core context, the world drawn by
// engine/gl and the interface by engine/ui/imgui, input from engine/input/sdl.
//
// run_windowed() opens the window, then loops until the window is closed (or SDL_QUIT) or
// per_frame returns false:
//   1. pump SDL events: keys, controllers and touches into engine::Input; mouse and fingers to the
//      interface as pointers; F11 toggles full screen; resizes take effect on the next draw
//   2. e.frame(dt) with the measured frame time, clamped to 0..0.1 s (the first frame uses 1/60),
//      or WindowOptions::fixed_frame_time when set (benches that must draw the same frames)
//      The engine's drawing phase draws the world and the interface into the back buffer.
//   3. per_frame(e): the scenario runner's hook (it may take a screenshot of the frame just drawn)
//   4. present the frame (swap), then wait out the frame cap if one is set
// It installs the screenshot handler (a PNG of the last drawn frame) for its lifetime.
//
// Returns 0 after a normal end, 3 after logging "No display available: run with --headless" when
// SDL cannot open a display or an OpenGL 3.3 context. SDL's offscreen driver counts as no display
// unless it is asked for with SDL_VIDEODRIVER=offscreen (then frames are drawn and can be captured,
// but not seen).

#include <functional>

namespace engine {

class Engine;

struct WindowOptions {
  int width = 1280, height = 720;  // window size in screen pixels
  bool fullscreen = false;         // desktop full screen
  bool vsync = true;                // until the display settings change (engine/render/display.h)
  int frame_cap = 0;               // frames per second at most; 0: no cap
  float fixed_frame_time = 0.0f;   // seconds each frame advances the game by; 0: as measured
};

int run_windowed(Engine& e, const WindowOptions& o, const std::function<bool(Engine&)>& per_frame);

// What the last drawn frame cost (zeros before the first).
struct WindowFrameStats {
  int world_draw_calls = 0;      // the world, shadow pass included
  int shadow_draw_calls = 0;
  int interface_draw_calls = 0;  // ImGui draw commands
  int triangles = 0;
  int width = 0, height = 0;     // drawable pixels
  bool shadows = false;          // the sun's shadow map was drawn
  int batches_built = 0;         // batches of small meshes built and uploaded for the frame
  int culled = 0;                // sub-meshes left out as outside the view or the draw distance
};
WindowFrameStats last_window_stats();

// Shortcuts to engine::set_display_settings (engine/render/display.h), which the window applies
// before its next frame and keeps for windows opened later:
// the world's shadow map on (1024 texels, or the size already set) or off;
void set_window_shadows(bool on);
// the world drawn at this fraction of the window's pixels on each side (0.25..1, scaled up to the
// window; the interface stays at full size).
void set_window_render_scale(float scale);

}  // namespace engine
