/*
 * Opens an SDL window with an OpenGL context and runs the engine's frame loop in it until
 * something ends the loop. Each turn passes SDL events to the interface and the input layer, calls
 * e.frame(), which reaches WindowSystem through the engine's system list, then runs the caller's
 * hook and swaps. Display settings travel by revision number: the setters store new ones and
 * WindowSystem::draw() applies them when the number has moved. The context must outlive
 * WindowSystem, and the screenshot handler must be cleared before it dies, so run_windowed() nests
 * them in an inner block.
 */
#include "engine/platform/sdl/window_app.h"

#include <SDL.h>

#include <algorithm>
#include <memory>

#include "engine/core/engine.h"
#include "engine/gl/framebuffer.h"
#include "engine/gl/scene_renderer.h"
#include "engine/input/input.h"
#include "engine/input/sdl/sdl_input.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/render/display.h"
#include "engine/ui/imgui/interface_pass.h"

namespace engine {

namespace {

WindowFrameStats g_stats;

// The window as one of the engine's systems: it delivers the interface's clicks in the input
// phase and draws in the drawing phase.
class WindowSystem : public System {
 public:
  // The swap interval the window was opened with holds until the display settings change.
  WindowSystem(Engine& e, SDL_Window* w, SDL_GLContext ctx) : e_(e), window_(w), ui_(w, ctx) {
    apply_display(false);
    e_.add_system(this);
  }
  // Unregisters first, while the renderer and interface members are still alive, so the engine
  // keeps no pointer to a dead system.
  ~WindowSystem() override { e_.remove_system(this); }

  void frame_input() override { ui_.deliver(); }
  void draw() override {
    if (display_settings_revision() != applied_revision_) apply_display(true);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // Returning here leaves the drawn size, the swap flag and g_stats describing the last frame
    // that was really drawn.
    if (w <= 0 || h <= 0) return;  // minimised
    renderer_.draw(e_, w, h);
    ui_.draw(e_, w, h);
    drawn_w_ = w;
    drawn_h_ = h;
    unswapped_ = true;
    const auto& st = renderer_.stats();
    // Filled by position, so the order must match the fields of WindowFrameStats.
    g_stats = {st.draw_calls, st.shadow_draw_calls, ui_.draw_calls(), st.triangles, w, h, st.shadow_draw_calls > 0,
               st.batches_built, st.culled};
  }

  gl::SceneRenderer& renderer() { return renderer_; }
  ui_imgui::InterfacePass& ui() { return ui_; }
  void swapped() { unswapped_ = false; }
  bool screenshot(const std::string& path, std::string& error) const {
    // Before the swap the frame is in the back buffer; after it, in the front one.
    return gl::write_framebuffer_png(path, drawn_w_, drawn_h_, unswapped_, error);
  }

 private:
  // with_vsync is false only from the constructor, so that WindowOptions::vsync isn't overwritten
  // by the stored settings.
  void apply_display(bool with_vsync) {
    const DisplaySettings& d = display_settings();
    renderer_.set_shadows_enabled(d.shadow_map_size > 0);
    // A size of 0 means shadows are off; it is never passed on as a texture size.
    if (d.shadow_map_size > 0) renderer_.set_shadow_map_size(d.shadow_map_size);
    renderer_.set_render_scale(d.render_scale);
    renderer_.set_draw_distance(d.draw_distance_m);
    if (with_vsync) SDL_GL_SetSwapInterval(d.vsync ? 1 : 0);
    applied_revision_ = display_settings_revision();
  }

  Engine& e_;
  SDL_Window* window_;
  std::uint64_t applied_revision_ = 0;
  gl::SceneRenderer renderer_;
  ui_imgui::InterfacePass ui_;
  int drawn_w_ = 0, drawn_h_ = 0;
  // True between draw() and the swap; tells screenshot() which buffer holds the frame.
  bool unswapped_ = false;
};

int no_display(const char* why) {
  log_error("No display available: run with --headless");
  log_info(std::string("SDL: ") + why);
  return 3;
}

}  // namespace

WindowFrameStats last_window_stats() { return g_stats; }

void set_window_shadows(bool on) {
  DisplaySettings d = display_settings();
  // The size changes only when the on/off state does: with 2048 set, turning on keeps 2048, but
  // turning off stores 0 and turning on again then gives 1024.
  if (on != (d.shadow_map_size > 0)) d.shadow_map_size = on ? 1024 : 0;
  set_display_settings(d);
}

void set_window_render_scale(float scale) {
  DisplaySettings d = display_settings();
  d.render_scale = scale;
  set_display_settings(d);
}

int run_windowed(Engine& e, const WindowOptions& o, const std::function<bool(Engine&)>& per_frame) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return no_display(SDL_GetError());
  // Without a display SDL falls back to its offscreen driver: nobody would see that window. It is
  // used only when asked for by name (SDL_VIDEODRIVER=offscreen).
  {
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return no_display(("only the " + driver + " video driver is available").c_str());
    }
  }
  // Controllers are optional: a failure here only means that quit_sdl has one subsystem fewer to
  // close.
  const bool pads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  auto quit_sdl = [&] {
    if (pads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  };
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow("Drivetown", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        std::max(o.width, 64), std::max(o.height, 64), flags);
  if (!window) {
    // Copied before the cleanup, because later SDL calls may overwrite the error text.
    const std::string why = SDL_GetError();
    quit_sdl();
    return no_display(why.c_str());
  }
  SDL_GLContext ctx = SDL_GL_CreateContext(window);
  // The version is compared as major times ten plus minor, so 3.3 is 33.
  if (!ctx || gl::context_version() < 33) {
    const std::string why = ctx ? "OpenGL 3.3 is not available" : SDL_GetError();
    if (ctx) SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(window);
    quit_sdl();
    return no_display(why.c_str());
  }
  SDL_GL_MakeCurrent(window, ctx);
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  // Clears the figures of a window opened earlier in the same process.
  g_stats = {};

  {
    // Declared before the input and the handler that follow, and destroyed at the end of this
    // block while the context still exists.
    WindowSystem sys(e, window, ctx);
    sdl::SdlInput input(e.input());
    set_screenshot_handler([&sys](const std::string& path, std::string& error) { return sys.screenshot(path, error); });

    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    bool first = true, running = true;
    while (running) {
      const Uint64 frame_start = SDL_GetPerformanceCounter();
      int ww = 0, wh = 0;
      // Window units, not drawable pixels: mouse events use them too, and on a high-DPI display
      // the two differ.
      SDL_GetWindowSize(window, &ww, &wh);
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
          case SDL_QUIT:
            running = false;
            break;
          case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) running = false;
            break;
          case SDL_KEYDOWN:
            // Key repeats are ignored, or holding F11 would keep toggling.
            if (ev.key.keysym.scancode == SDL_SCANCODE_F11 && !ev.key.repeat) {
              const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
              SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
            break;
          // SDL also turns real touches into mouse events (which == SDL_TOUCH_MOUSEID): the finger
          // events already carry them.
          case SDL_MOUSEBUTTONDOWN:
            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
              sys.ui().pointer_down(-1, {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
            break;
          case SDL_MOUSEBUTTONUP:
            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
              sys.ui().pointer_up(-1, {static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)});
            break;
          case SDL_MOUSEMOTION:
            if (ev.motion.which != SDL_TOUCH_MOUSEID)
              sys.ui().pointer_move(-1, {static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)});
            break;
          case SDL_FINGERDOWN:
          case SDL_FINGERUP:
          case SDL_FINGERMOTION: {
            // SDL gives finger positions as fractions of the window: x = 0.5 in a window 1280 wide
            // becomes 640, the same units as the mouse.
            const Vec2 p{ev.tfinger.x * static_cast<float>(ww), ev.tfinger.y * static_cast<float>(wh)};
            // Finger ids are at least 0; the mouse is -1.
            const std::int64_t id = static_cast<std::int64_t>(ev.tfinger.fingerId) & 0x7fffffffffffffffLL;
            if (ev.type == SDL_FINGERDOWN) sys.ui().pointer_down(id, p);
            else if (ev.type == SDL_FINGERUP) sys.ui().pointer_up(id, p);
            else sys.ui().pointer_move(id, p);
            break;
          }
          default:
            break;
        }
        // The interface sees each event first; wants_keyboard() is asked afterwards, and its
        // answer decides whether the game may have the keys.
        sys.ui().process_event(&ev);
        input.handle(&ev, !sys.ui().wants_keyboard(), ww, wh);
      }
      if (!running) break;

      const Uint64 now = SDL_GetPerformanceCounter();
      float dt = first ? 1.0f / 60.0f : static_cast<float>(static_cast<double>(now - last) / static_cast<double>(freq));
      // After a two-second stall the game advances by only 0.1 s. A fixed frame time replaces the
      // result and isn't clamped.
      dt = std::clamp(dt, 0.0f, 0.1f);
      if (o.fixed_frame_time > 0.0f) dt = o.fixed_frame_time;
      last = now;
      first = false;

      input.publish_touches();
      e.frame(dt);
      // Runs before the swap, so a screenshot taken in the hook reads the back buffer. An empty
      // function means keep going.
      const bool keep = per_frame ? per_frame(e) : true;
      SDL_GL_SwapWindow(window);
      sys.swapped();
      input.advance_touches();
      // Checked after the swap, so the final frame is still presented.
      if (!keep) break;

      if (o.frame_cap > 0) {
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frame_start) / static_cast<double>(freq);
        // With a cap of 60 and 10 ms spent since the top of the loop, 6.67 ms remain and SDL_Delay
        // gets 6, the fraction being dropped. A late frame gives a negative wait, which must not
        // reach the unsigned cast.
        const double wait = 1.0 / o.frame_cap - spent;
        if (wait > 0.0005) SDL_Delay(static_cast<Uint32>(wait * 1000.0));
      }
    }
    // The handler holds a reference to sys, so it has to go before sys does.
    set_screenshot_handler(nullptr);
  }

  SDL_GL_DeleteContext(ctx);
  SDL_DestroyWindow(window);
  quit_sdl();
  return 0;
}

}  // namespace engine
