// Render cost of a frame under the real window (run under xvfb-run on Mesa's llvmpipe): the test
// track's ground and road with twenty cars from the car factory (vehicles 1..15 in turn, the
// track's own player car first), the sun with shadows and the HUD (the track's dashboard, the cash
// text and the on-screen controls), against an empty frame of only the sky and the same HUD, in
// the same process.
//
// Time stands still (time scale 0): the cars keep their places, so every measured frame draws the
// same picture and the physics of twenty cars stays out of the figures. In the loaded scene the
// parts of each car that never move against its body (the hull and cabin, the steering wheel, the
// two number plates) are merged into one mesh tinted per part, which is what a game would bake for
// parked traffic; the glass stays apart (it is drawn blended) and so do the four wheels (they spin
// and steer). The cars as the factory builds them are measured too.
//
// Prints per frame the process CPU time (llvmpipe's raster threads count as CPU), the wall time
// and the draw calls, the best of three alternating runs of each scene (the machine is shared with
// builds, so the quickest run is the least disturbed one); --screenshot FILE keeps a picture of the
// loaded frame. `ratio render_frame: X.XX` is CPU time loaded / empty. The driven open world is
// also drawn once at render scale 0.5 (a quarter of the pixels), for comparison.
//
// The open world (scene 1) is measured while driving: vehicle 1 held near 60 km/h up the road from
// the spawn, the follow camera behind it, each frame 1/60 s of game time (so every run draws the
// same frames), against the same scene with the world's renderers
// switched off (its sky and its own HUD only). The last line is `ratio render_world: X.XX`, CPU time
// of the driven frame / that sky-and-HUD frame (goal: at most 3.0).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "bench/drive_scene.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "scenes/car_factory.h"
#include "scenes/test_track.h"

namespace {

using engine::Vec3;
using engine::Vec4;

constexpr int kCars = 20;
constexpr int kWarmup = 20;
constexpr int kFrames = 100;
constexpr int kRuns = 3;
std::string g_shot;        // --screenshot FILE: the loaded frame as a PNG
std::string g_world_shot;  // --world-screenshot FILE: the driven open world's frame

// The rest of the open world's HUD on the track's canvas: the cash text and the on-screen pedals
// and steering with their icons.
void more_hud(engine::Engine& e) {
  engine::SceneObject* canvas = e.find("HUD");
  if (!canvas) canvas = &e.create_object("HUD");
  if (!canvas->get_component<engine::Canvas>()) canvas->add_component<engine::Canvas>();
  auto& money = e.create_object("Cashtext", canvas);
  money.add_component<engine::RectPlacement>().place({1, 0}, {-40, 30}, {500, 90});
  auto& t = money.add_component<engine::TextLabel>();
  t.text = "12,000 $";
  t.font_size = 64;
  t.alignment = engine::TextLabel::Align::Right;
  const char* icons[] = {"arrow-left", "arrow-right", "arrow-up", "arrow-down"};
  for (int i = 0; i < 4; ++i) {
    auto& b = e.create_object("Control" + std::to_string(i), canvas);
    const float x = i < 2 ? 60.0f + i * 240.0f : -60.0f - (i - 2) * 240.0f;
    b.add_component<engine::RectPlacement>().place({i < 2 ? 0.0f : 1.0f, 1}, {x, -60}, {200, 200});
    b.add_component<engine::Button>();
    b.add_component<engine::Image>().icon = icons[i];
  }
}

// One mesh for the parts of a car that stay put against its chassis, each part tinted with its
// material's colour; the parts' own renderers are switched off.
void merge_still_parts(engine::Engine& e, engine::SceneObject& car) {
  engine::SceneObject* chassis = car.find_child("chassis");
  if (!chassis) return;
  auto merged = std::make_shared<engine::Mesh>();
  merged->name = car.name() + " still parts";
  std::shared_ptr<engine::Material> paint;
  const engine::Mat4 to_chassis = chassis->node().world_to_local();
  for (engine::Node* n : chassis->node().children()) {
    engine::SceneObject& part = n->object();
    auto* holder = part.get_component<engine::MeshHolder>();
    auto* r = part.get_component<engine::Renderer>();
    if (!holder || !r || !r->material() || r->material()->look != engine::MaterialLook::Lit) continue;
    if (part.name() == "Body") paint = r->material();
    const Vec4 tint = r->material()->color;
    merged->append(*holder->shared_mesh(), to_chassis * part.node().local_to_world(), &tint);
    r->set_enabled(false);
  }
  if (!paint) return;
  // White with the paint's shine: the colours come from the tints.
  auto white = engine::Material::make(merged->name, {1, 1, 1, 1});
  white->metallic = paint->metallic;
  white->smoothness = paint->smoothness;
  auto& o = e.create_object("Still Parts", chassis);
  o.add_component<engine::MeshHolder>(merged);
  o.add_component<engine::Renderer>().set_material(white);
}

enum class Load { Empty, Cars, CarsAsBuilt, World, WorldSkyOnly };

// The test track with its HUD. Cars: the player car and nineteen more in a grid of five across and
// four deep, the player's place in the middle of the nearest row, each turned a little further.
// Empty: only the sky (the clear colour; the track has no dome) under the same HUD.
void build(engine::Engine& e, Load load) {
  if (load == Load::World || load == Load::WorldSkyOnly) {
    if (!bench::load_with_car(e, true)) {
      std::printf("the open world has no player car\n");
      std::exit(1);
    }
    if (load == Load::WorldSkyOnly)
      e.for_each_component<engine::Renderer>([](engine::Renderer& r) { r.set_enabled(false); }, true);
    return;
  }
  build_test_track(e);
  more_hud(e);
  engine::SceneObject* player = e.find_with_tag("Player");
  const Vec3 spawn = player->node().position();
  if (load == Load::Empty) {
    for (const char* name : {"Ground", "Road", "Road Edge"})
      for (engine::SceneObject* o : e.find_all(name)) o->set_active(false);
    player->set_active(false);
  } else {
    std::vector<engine::SceneObject*> cars{player};
    for (int i = 1; i < kCars; ++i) {
      const int slot = i <= 2 ? i - 1 : i;  // the player holds slot 2
      const Vec3 at = spawn + Vec3{(slot % 5 - 2) * 4.5f, 0.0f, (slot / 5) * 8.0f};
      cars.push_back(&e.spawn(vehicle_template(i % vehicle_count() + 1), at, engine::euler(0, i * 17.0f, 0)));
    }
    if (load == Load::Cars)
      for (engine::SceneObject* c : cars) merge_still_parts(e, *c);
  }
  e.time().time_scale = 0.0f;
}

struct Result {
  double wall_ms = 1e30, cpu_ms = 1e30;
  engine::WindowFrameStats stats;
  bool ok = false;
};

// One run of a scene in a fresh window; keeps the quicker of this run and `best`.
bool run(Load load, bool shadows, bool shot, Result& best, float render_scale = 1.0f) {
  engine::Engine e;
  build(e, load);
  engine::set_window_shadows(shadows);
  engine::set_window_render_scale(render_scale);
  int frame = 0;
  std::chrono::steady_clock::time_point t0;
  std::clock_t c0 = 0;
  engine::WindowOptions o;
  o.vsync = false;
  o.fixed_frame_time = 1.0f / 60.0f;  // the same frames in every run, however long each takes to draw
  Result r;
  const bool driving = load == Load::World || load == Load::WorldSkyOnly;
  const int rc = engine::run_windowed(e, o, [&](engine::Engine&) {
    ++frame;
    if (driving) bench::hold_speed(e, 60.0f);
    if (frame == kWarmup) {
      t0 = std::chrono::steady_clock::now();
      c0 = std::clock();
    }
    if (frame == kWarmup + kFrames) {
      r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kFrames;
      r.cpu_ms = 1000.0 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC / kFrames;
      r.stats = engine::last_window_stats();
      std::string error;
      const std::string& file = driving ? g_world_shot : g_shot;
      if (shot && !file.empty() && !engine::take_screenshot(file, error)) std::printf("%s\n", error.c_str());
      return false;
    }
    return true;
  });
  engine::set_window_shadows(true);
  engine::set_window_render_scale(1.0f);
  if (rc != 0) return false;
  r.ok = true;
  if (r.cpu_ms < best.cpu_ms) best = r;
  best.wall_ms = std::min(best.wall_ms, r.wall_ms);
  best.ok = true;
  return true;
}

void print(const char* name, const Result& r) {
  std::printf("%-26s %7.2f ms cpu  %7.2f ms wall  draws: world %3d (shadow %3d) + interface %3d = %3d, %6d triangles\n",
              name, r.cpu_ms, r.wall_ms, r.stats.world_draw_calls, r.stats.shadow_draw_calls,
              r.stats.interface_draw_calls, r.stats.world_draw_calls + r.stats.interface_draw_calls, r.stats.triangles);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--screenshot") g_shot = argv[i + 1];
    else if (a == "--world-screenshot") g_world_shot = argv[i + 1];
  }
  engine::set_log_quiet(true);
  Result empty, loaded, as_built, no_shadows, world, world_sky, world_half;
  for (int i = 0; i < kRuns; ++i) {
    if (!run(Load::Empty, true, false, empty)) {
      std::printf("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"\n");
      return 3;
    }
    run(Load::Cars, true, i == 0, loaded);
    run(Load::WorldSkyOnly, true, false, world_sky);
    run(Load::World, true, i == 0, world);
  }
  run(Load::CarsAsBuilt, true, false, as_built);
  run(Load::Cars, false, false, no_shadows);
  run(Load::World, true, false, world_half, 0.5f);
  std::printf("frame %dx%d, best of %d runs of %d frames after %d warm-up frames\n", loaded.stats.width,
              loaded.stats.height, kRuns, kFrames, kWarmup);
  print("empty (sky + HUD)", empty);
  print("20 cars + HUD", loaded);
  print("20 cars as built (1 run)", as_built);
  print("20 cars, no shadows (1 run)", no_shadows);
  print("open world: sky + HUD", world_sky);
  print("open world, driving", world);
  print("open world, render scale 0.5", world_half);
  std::printf("open world, driving / the track's empty frame: %.2f\n", world.cpu_ms / empty.cpu_ms);
  std::printf("ratio render_frame: %.2f\n", loaded.cpu_ms / empty.cpu_ms);
  std::printf("ratio render_world: %.2f\n", world.cpu_ms / world_sky.cpu_ms);
  return 0;
}
