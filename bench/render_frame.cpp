// Render cost of a frame under the real window (run under xvfb-run on Mesa's llvmpipe):
// 20 car-like objects (body, glass cabin, four wheels: six renderers each) on a ground with a sky,
// a sun with shadows and a HUD with a dashboard, against an empty frame of only the sky and the
// same HUD, in the same process.
//
// Prints the time per frame (wall and process CPU; llvmpipe's raster threads count as CPU) and the
// draw calls per frame (--screenshot FILE keeps a picture of the loaded frame); the last line is `ratio render_frame: X.XX`, wall time loaded / empty.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
#include "engine/render/particles.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window/test_scene.h"
#include "vkt/dashboard.h"

namespace {

using engine::Vec3;
using engine::Vec4;
using namespace window_test;

constexpr int kWarmup = 20;
constexpr int kFrames = 150;
std::string g_shot;  // --screenshot FILE: the loaded frame as a PNG

void hud(engine::Engine& e) {
  auto& canvas = e.create_object("CanvasVKT");
  canvas.add_component<engine::Canvas>();
  auto& dash_obj = e.create_object("Dashboard", &canvas);
  auto& dash = dash_obj.add_component<VKT_Dashboard>();
  dash.speed = 123;
  dash.rpm = 5200;
  dash.gear = 3;
  auto& money = e.create_object("Cashtext", &canvas);
  money.add_component<engine::RectPlacement>().place({1, 0}, {-40, 30}, {500, 90});
  auto& t = money.add_component<engine::TextLabel>();
  t.text = "12,000 $";
  t.font_size = 64;
  t.alignment = engine::TextLabel::Align::Right;
  for (int i = 0; i < 4; ++i) {  // the on-screen pedals and steering
    auto& b = e.create_object("Control" + std::to_string(i), &canvas);
    b.add_component<engine::RectPlacement>().place({i < 2 ? 0.0f : 1.0f, 1}, {(i % 2 ? 1 : -1) * 0.0f + (i < 2 ? 60.0f + i * 240.0f : -60.0f - (i - 2) * 240.0f), -60}, {200, 200});
    b.add_component<engine::Button>();
    b.add_component<engine::Image>().icon = i == 0 ? "arrow-left" : i == 1 ? "arrow-right" : i == 2 ? "arrow-up" : "arrow-down";
  }
}

void cars(engine::Engine& e) {
  auto body = box_mesh({1.8f, 0.7f, 4.2f});
  auto cabin = box_mesh({1.6f, 0.55f, 2.0f});
  auto wheel = box_mesh({0.3f, 0.66f, 0.66f});
  auto paint = engine::Material::make("Paint", {0.85f, 0.15f, 0.1f, 1});
  paint->metallic = 0.6f;
  paint->smoothness = 0.7f;
  auto glass = engine::Material::make("Glass", {0.2f, 0.3f, 0.4f, 0.45f}, engine::MaterialLook::Glass);
  auto tyre = engine::Material::make("Tyre", {0.08f, 0.08f, 0.08f, 1});
  for (int i = 0; i < 20; ++i) {
    auto& car = e.create_object("Car" + std::to_string(i));
    car.node().set_position({(i % 5 - 2) * 4.5f, 0.0f, 12.0f + (i / 5) * 8.0f});
    car.node().set_rotation(engine::euler(0, i * 17.0f, 0));
    add_mesh(e, "Body", body, paint, {0, 0.65f, 0}, &car);
    add_mesh(e, "Glass", cabin, glass, {0, 1.27f, -0.3f}, &car);
    for (int w = 0; w < 4; ++w)
      add_mesh(e, "Wheel", wheel, tyre, {w % 2 ? 0.85f : -0.85f, 0.33f, w < 2 ? 1.35f : -1.35f}, &car);
    if (i % 5 == 0) {
      auto& exhaust = e.create_object("Exhaust", &car);
      exhaust.node().set_local_position({0.5f, 0.3f, -2.2f});
      auto& ps = exhaust.add_component<engine::ParticleSystem>();
      ps.rate = 40;
      ps.gravity = -0.5f;
      ps.start_color = {0.5f, 0.5f, 0.5f, 0.6f};
      ps.end_color = {0.7f, 0.7f, 0.7f, 0};
      ps.size = 0.3f;
    }
  }
}

struct Result {
  double wall_ms = 0, cpu_ms = 0;
  engine::WindowFrameStats stats;
  bool ok = false;
};

Result measure(bool loaded, bool shadows) {
  engine::Engine e;
  auto& cam = basic_world(e);
  cam.node().set_position({0, 6, -4});
  cam.node().look_at({0, 0, 22});
  if (loaded) {
    cars(e);
  } else {
    // Only the sky: no ground.
    for (auto* o : e.find_all("Ground")) o->set_active(false);
  }
  hud(e);
  engine::set_window_shadows(shadows);
  Result r;
  int frame = 0;
  std::chrono::steady_clock::time_point t0;
  std::clock_t c0 = 0;
  engine::WindowOptions o;
  o.vsync = false;
  const int rc = engine::run_windowed(e, o, [&](engine::Engine&) {
    ++frame;
    if (frame == kWarmup) {
      t0 = std::chrono::steady_clock::now();
      c0 = std::clock();
    }
    if (frame == kWarmup + kFrames) {
      r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames;
      r.cpu_ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC / kFrames;
      r.stats = engine::last_window_stats();
      std::string error;
      if (loaded && shadows && !g_shot.empty() && !engine::take_screenshot(g_shot, error)) std::printf("%s\n", error.c_str());
      return false;
    }
    return true;
  });
  r.ok = rc == 0;
  engine::set_window_shadows(true);
  return r;
}

void print(const char* name, const Result& r) {
  std::printf("%-22s %7.2f ms wall  %7.2f ms cpu  draws: world %d (shadow %d) + interface %d = %d, %d triangles\n",
              name, r.wall_ms, r.cpu_ms, r.stats.world_draw_calls, r.stats.shadow_draw_calls,
              r.stats.interface_draw_calls, r.stats.world_draw_calls + r.stats.interface_draw_calls, r.stats.triangles);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--screenshot") g_shot = argv[2];
  engine::set_log_quiet(true);
  const Result empty = measure(false, true);
  if (!empty.ok) {
    std::printf("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"\n");
    return 3;
  }
  const Result loaded = measure(true, true);
  const Result no_shadows = measure(true, false);
  std::printf("frame %dx%d, %d frames after %d warm-up frames\n", loaded.stats.width, loaded.stats.height, kFrames, kWarmup);
  print("empty (sky + HUD)", empty);
  print("20 cars + HUD", loaded);
  print("20 cars, no shadows", no_shadows);
  std::printf("ratio render_frame: %.2f\n", loaded.wall_ms / empty.wall_ms);
  return 0;
}
