// world_frame: what the city adds to a headless frame. The open world (scene 1, every activity
// loaded, its traffic switched off as a race does) and the test track each with vehicle 1 driven at
// a steady 60 km/h, timed in the thread's CPU time per frame (fixed step of 1/60 s, no window), best
// of five alternating runs (the machine is shared with builds, so the quickest run is the least
// disturbed one).
//
// With traffic: the open world with its twenty traffic cars driving their lanes against the test
// track with twenty more cars of the factory (vehicles 1..15 in turn) beside and behind the player's,
// each held near 40 km/h from outside.
//
// It also prints what a drawn frame's look-ups cost in the open world: the renderer's and the
// interface pass's seven walks (cameras, lights, renderers, 3-D texts, particle systems, canvases,
// components with an interface) answered by the engine's indexes, against the same walks done the
// old way, a dynamic_cast over every component of the scene; and the time the open world takes to
// load.
//
// It prints the open world's trigger volumes, `ratio world_frame_traffic: X.XX` (open world with
// traffic / test track with 21 cars, goal: at most 1.30), and last `ratio world_frame: X.XX`, open
// world / test track (goal: at most 1.30).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/drive_scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/world.h"
#include "scenes/car_factory.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"

namespace {

// Four seconds: the car is away and rolling at its speed, and what settles after a load has
// settled (the open world's parked trailer comes to rest on its springs and sleeps about three
// seconds in), so that the frames measured are the steady ones.
constexpr int kWarmup = 240;
constexpr int kFrames = 600;
constexpr int kRuns = 5;
constexpr int kExtraCars = 20;
constexpr float kDt = 1.0f / 60.0f;

// CPU time of this thread, ms.
double cpu_ms() { return bench::thread_cpu_s() * 1e3; }

struct Run {
  double frame_ms = 1e30, load_ms = 1e30;
  std::size_t objects = 0, components = 0, triggers = 0, cars = 0;
  float kmh = 0;
  std::uint64_t pose_hash = 0;  // of every body at the end
};

enum class Case { Track, City, TrackCars, CityTraffic };
bool in_city(Case c) { return c == Case::City || c == Case::CityTraffic; }

// The test track's twenty more cars: four rows of five beside and behind the player's car.
std::vector<VKT_CarControllerV3*> add_cars(engine::Engine& e) {
  std::vector<VKT_CarControllerV3*> cars;
  engine::SceneObject* p = e.find_with_tag("Player");
  const engine::Vec3 at = p->node().position();
  const engine::Quat q = p->node().rotation();
  engine::Engine::BuildScope scope(e);
  for (int i = 0; i < kExtraCars; ++i) {
    const engine::Vec3 offset{static_cast<float>(i % 5 - 2) * 4.5f, 0.0f, -8.0f * static_cast<float>(1 + i / 5)};
    auto& o = e.spawn(vehicle_template(i % vehicle_count() + 1), at + q * offset, q);
    auto* c = o.get_component<VKT_CarControllerV3>();
    c->externalController = true;
    cars.push_back(c);
  }
  return cars;
}

// The frames that are measured, apart so that a profiler can count them alone
// (callgrind --toggle-collect='*measured_frames*').
[[gnu::noinline]] void measured_frames(engine::Engine& e, const std::vector<VKT_CarControllerV3*>& cars, int frames) {
  for (int i = 0; i < frames; ++i) {
    bench::hold_speed(e, 60.0f);
    for (VKT_CarControllerV3* c : cars) c->gasInput = c->speed < 40.0f ? 0.5f : 0.0f;
    e.frame(kDt);
  }
}

void drive(Case which, Run& best, int frames = kFrames) {
  engine::Engine e;
  const auto t0 = std::chrono::steady_clock::now();
  if (!bench::load_with_car(e, in_city(which))) {
    std::printf("no player car in %s\n", in_city(which) ? "the open world" : "the test track");
    std::exit(1);
  }
  const double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  std::vector<VKT_CarControllerV3*> cars;
  if (which == Case::TrackCars) cars = add_cars(e);
  // The traffic as a race leaves it: its root switched off.
  if (which == Case::City)
    if (engine::SceneObject* traffic = e.find_with_tag("AICars")) traffic->set_active(false);
  for (int i = 0; i < kWarmup; ++i) {
    bench::hold_speed(e, 60.0f);
    for (VKT_CarControllerV3* c : cars) c->gasInput = c->speed < 40.0f ? 0.5f : 0.0f;
    e.frame(kDt);
  }
  const double c0 = cpu_ms();
  measured_frames(e, cars, frames);
  best.frame_ms = std::min(best.frame_ms, (cpu_ms() - c0) / frames);
  engine::SceneObject* p = e.find_with_tag("Player");
  best.kmh = p->get_component<VKT_CarControllerV3>()->speed;
  best.pose_hash = engine::world_pose_hash();
  best.load_ms = std::min(best.load_ms, load_ms);
  best.objects = e.objects().size();
  best.components = e.find_components<engine::Component>(true).size();
  best.triggers = 0;
  for (auto* c : e.find_components<engine::Collider>(true)) best.triggers += c->is_trigger();
  best.cars = 0;
  e.for_each_component<VKT_CarControllerV3>([&](VKT_CarControllerV3& c) { best.cars += c.is_active_and_enabled(); });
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
  const std::pair<const char*, Case> cases[] = {
      {"track", Case::Track}, {"city", Case::City}, {"track_cars", Case::TrackCars}, {"city_traffic", Case::CityTraffic}};
  // `world_frame CASE N` (track, city, track_cars, city_traffic): one run of N frames of one case
  // alone (for a profiler such as callgrind, whose counts the machine's load does not disturb).
  if (argc == 3) {
    for (const auto& [name, which] : cases)
      if (std::string(argv[1]) == name) {
        Run r;
        drive(which, r, std::atoi(argv[2]));
        std::printf("%s %.3f ms cpu per frame, %zu cars driving, poses %016llx\n", name, r.frame_ms, r.cars,
                    static_cast<unsigned long long>(r.pose_hash));
        return 0;
      }
    std::printf("usage: world_frame [track|city|track_cars|city_traffic FRAMES]\n");
    return 2;
  }
  Run track, city, track_cars, city_traffic;
  for (int i = 0; i < kRuns; ++i) {
    drive(Case::Track, track);
    drive(Case::City, city);
    drive(Case::TrackCars, track_cars);
    drive(Case::CityTraffic, city_traffic);
  }
  double indexed_us = 0, scanned_us = 0;
  look_ups(indexed_us, scanned_us);
  std::printf("headless frames at 60 km/h, best of %d runs of %d frames after %d warm-up frames\n", kRuns, kFrames,
              kWarmup);
  for (const auto& [name, r] : {std::pair{"test track, vehicle 1", &track}, std::pair{"open world, vehicle 1", &city},
                                std::pair{"test track, 21 cars", &track_cars},
                                std::pair{"open world with traffic", &city_traffic}})
    std::printf("%-34s %7.3f ms cpu per frame at %3.0f km/h (%zu cars driving, %zu objects, %zu components, "
                "%zu trigger volumes, loads in %.1f ms)\n",
                name, r->frame_ms, r->kmh, r->cars, r->objects, r->components, r->triggers, r->load_ms);
  std::printf("%-34s %7.1f us indexed, %7.1f us scanned with dynamic_cast\n", "open world: a drawn frame's look-ups",
              indexed_us, scanned_us);
  std::printf("ratio world_frame_traffic: %.2f\n", city_traffic.frame_ms / track_cars.frame_ms);
  std::printf("ratio world_frame: %.2f\n", city.frame_ms / track.frame_ms);
  return 0;
}
