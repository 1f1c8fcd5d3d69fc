// world_frame: what the city adds to a headless frame. The open world (scene 1) and the test track
// each with vehicle 1 driven at a steady 60 km/h, timed in process CPU time per frame (fixed step
// of 1/60 s, no window), best of three alternating runs (the machine is shared with builds, so the
// quickest run is the least disturbed one).
//
// It also prints what a drawn frame's look-ups cost in the open world: the renderer's and the
// interface pass's seven walks (cameras, lights, renderers, 3-D texts, particle systems, canvases,
// components with an interface) answered by the engine's indexes, against the same walks done the
// old way, a dynamic_cast over every component of the scene; and the time the open world takes to
// load.
//
// The last line is `ratio world_frame: X.XX`, open world / test track (goal: at most 1.30).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/drive_scene.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"

namespace {

constexpr int kWarmup = 120;  // two seconds: the car is away and rolling
constexpr int kFrames = 600;
constexpr int kRuns = 3;
constexpr float kDt = 1.0f / 60.0f;

double cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Run {
  double frame_ms = 1e30, load_ms = 1e30;
  std::size_t objects = 0, components = 0;
  float kmh = 0;
};

void drive(bool open_world, Run& best, int frames = kFrames) {
  engine::Engine e;
  const auto t0 = std::chrono::steady_clock::now();
  if (!bench::load_with_car(e, open_world)) {
    std::printf("no player car in %s\n", open_world ? "the open world" : "the test track");
    std::exit(1);
  }
  const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  for (int i = 0; i < kWarmup; ++i) {
    bench::hold_speed(e, 60.0f);
    e.frame(kDt);
  }
  const double c0 = cpu_ms();
  for (int i = 0; i < frames; ++i) {
    bench::hold_speed(e, 60.0f);
    e.frame(kDt);
  }
  best.frame_ms = std::min(best.frame_ms, (cpu_ms() - c0) / frames);
  engine::SceneObject* p = e.find_with_tag("Player");
  best.kmh = p->get_component<VKT_CarControllerV3>()->speed;
  best.load_ms = std::min(best.load_ms, load_ms);
  best.objects = e.objects().size();
  best.components = e.find_components<engine::Component>(true).size();
}

// The seven walks of a drawn frame, each over what it visits; returns a count so that nothing is
// optimised away.
std::size_t indexed_walks(const engine::Engine& e) {
  std::size_t n = 0;
  auto count = [&n](auto&) { ++n; };
  e.for_each_component<engine::Camera>(count);
  e.for_each_component<engine::Light>(count);
  e.for_each_component<engine::Renderer>(count);
  e.for_each_component<engine::Text3D>(count);
  e.for_each_component<engine::ParticleSystem>(count);
  e.for_each_component<engine::Canvas>(count);
  return n;
}

template <class T> std::size_t scan(const engine::Engine& e) {
  std::size_t n = 0;
  for (const auto& o : e.objects())
    if (o->alive() && o->active_in_hierarchy())
      for (const auto& c : o->components())
        if (!c->being_destroyed() && dynamic_cast<T*>(c.get())) ++n;
  return n;
}

std::size_t scanned_walks(const engine::Engine& e) {
  return scan<engine::Camera>(e) + scan<engine::Light>(e) + scan<engine::Renderer>(e) + scan<engine::Text3D>(e) +
         scan<engine::ParticleSystem>(e) + scan<engine::Canvas>(e) + scan<engine::Component>(e);
}

void look_ups(double& indexed_us, double& scanned_us) {
  engine::Engine e;
  bench::load_with_car(e, true);
  for (int i = 0; i < 10; ++i) e.frame(kDt);
  constexpr int kTimes = 200;
  std::size_t sink = 0;
  indexed_us = scanned_us = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    double c0 = cpu_ms();
    for (int i = 0; i < kTimes; ++i) {
      sink += indexed_walks(e);
      e.run_interface();
    }
    indexed_us = std::min(indexed_us, (cpu_ms() - c0) * 1000.0 / kTimes);
    c0 = cpu_ms();
    for (int i = 0; i < kTimes; ++i) sink += scanned_walks(e);
    scanned_us = std::min(scanned_us, (cpu_ms() - c0) * 1000.0 / kTimes);
  }
  if (sink == 0) std::printf("(nothing visited)\n");
}

}  // namespace

int main(int argc, char** argv) {
  engine::set_log_quiet(true);
  Run track, city;
  // `world_frame city N` or `world_frame track N`: one run of N frames of one scene alone (for a
  // profiler such as callgrind, whose counts the machine's load does not disturb).
  if (argc == 3 && (std::string(argv[1]) == "city" || std::string(argv[1]) == "track")) {
    const bool open_world = std::string(argv[1]) == "city";
    drive(open_world, city, std::atoi(argv[2]));
    std::printf("%s %.3f ms cpu per frame\n", argv[1], city.frame_ms);
    return 0;
  }
  for (int i = 0; i < kRuns; ++i) {
    drive(false, track);
    drive(true, city);
  }
  double indexed_us = 0, scanned_us = 0;
  look_ups(indexed_us, scanned_us);
  std::printf("headless frames at 60 km/h, best of %d runs of %d frames after %d warm-up frames\n", kRuns, kFrames,
              kWarmup);
  for (const auto& [name, r] : {std::pair{"test track, vehicle 1", &track}, std::pair{"open world, vehicle 1", &city}})
    std::printf("%-34s %7.3f ms cpu per frame at %3.0f km/h (%zu objects, %zu components, loads in %.1f ms)\n", name,
                r->frame_ms, r->kmh, r->objects, r->components, r->load_ms);
  std::printf("%-34s %7.1f us indexed, %7.1f us scanned with dynamic_cast\n", "open world: a drawn frame's look-ups",
              indexed_us, scanned_us);
  std::printf("ratio world_frame: %.2f\n", city.frame_ms / track.frame_ms);
  return 0;
}
