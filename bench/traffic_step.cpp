// traffic_step: what driving itself costs a traffic car. Twenty cars of the factory on the open
// world's level (its ground, roads and buildings) and its lanes, in two runs of one process:
//
//   traffic   each car with its AI driver, which follows the lanes, watches the cars ahead and
//             writes the pedals and the wheel every step
//   driven    the same complete cars on the same lane slots, their inputs written from outside as
//             the player's are (throttle 0.3, straight on along the lane)
//
// What is timed is Engine::frame at one physics step per frame: every component's step (the AI
// driver's with it), the Bullet step and the wheels' rays, and the rest of the frame (sound,
// lamps), in CPU time of the thread. Each run is repeated in five alternating rounds and keeps its
// best.
//
//   ratio ai_driver: traffic / driven, CPU per car-step at N = 20   (goal: at most 1.15)

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/platform/log.h"
#include "scenes/car_factory.h"
#include "scenes/level_types.h"
#include "scenes/living_world.h"
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/lane_network.h"

namespace {

// CPU time of this thread: other work on the machine does not count against either run.
double cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}
constexpr float kStep = 0.02f;
constexpr int kCars = 20;
constexpr int kWarmupSteps = 150;
constexpr int kSteps = 1500;

struct Run {
  double us_per_car_step = 0;
  float mean_speed = 0;
};

Run run(bool ai) {
  engine::Engine e;
  e.time().fixed_delta_time = kStep;
  register_game_level_types();
  engine::level::Level world = engine::level::Level::read("open_world.json");
  if (!world.ok()) {
    std::printf("traffic_step: the open world's level was refused\n");
    std::exit(1);
  }
  world.build(e);
  // The level's own traffic goes; the runs place their own cars on the same slots.
  for (engine::SceneObject* o : e.find_all_with_tag("AICar")) e.destroy(*o);
  e.frame(kStep);
  const VKT_LaneNetwork& net = *e.find_component<VKT_LaneNetwork>();
  std::vector<VKT_CarControllerV3*> cars;
  {
    engine::Engine::BuildScope scope(e);
    const int stride = static_cast<int>(net.lanes.size()) / kCars;
    for (int k = 0; k < kCars; ++k) {
      const int lane = k * stride;
      const float s = net.lanes[static_cast<std::size_t>(lane)].length() * 0.3f;
      const engine::Vec3 p = net.PointAt(lane, s), d = net.DirectionAt(lane, s);
      const engine::Quat q = engine::euler(0, std::atan2(d.x, d.z) * engine::kRad2Deg, 0);
      const int vehicle = 1 + k % vehicle_count();
      engine::SceneObject& o = ai ? e.spawn(living_world::traffic_car(vehicle, 7u + static_cast<unsigned>(k), false),
                                            p + engine::Vec3{0, 0.6f, 0}, q)
                                  : e.spawn(vehicle_template(vehicle), p + engine::Vec3{0, 0.6f, 0}, q);
      auto* c = o.get_component<VKT_CarControllerV3>();
      c->externalController = true;
      cars.push_back(c);
    }
  }
  auto drive = [&] {
    if (ai) return;
    for (VKT_CarControllerV3* c : cars) {
      c->gasInput = 0.3f;
      c->steerInput = 0.0f;
    }
  };
  for (int s = 0; s < kWarmupSteps; ++s) {
    drive();
    e.frame(kStep);
  }
  const double t0 = cpu_us();
  for (int s = 0; s < kSteps; ++s) {
    drive();
    e.frame(kStep);
  }
  const double us = cpu_us() - t0;
  Run r{us / kSteps / kCars, 0};
  for (VKT_CarControllerV3* c : cars) r.mean_speed += c->speed / kCars;
  return r;
}

}  // namespace

int main() {
  engine::set_log_quiet(true);
  Run best_ai{1e30, 0}, best_driven{1e30, 0};
  for (int round = 0; round < 5; ++round) {
    for (bool ai : round % 2 ? std::vector<bool>{false, true} : std::vector<bool>{true, false}) {
      const Run r = run(ai);
      std::printf("  round %d %-8s N=%d  %6.2f us/car-step  (mean speed %.1f km/h)\n", round, ai ? "traffic" : "driven",
                  kCars, r.us_per_car_step, r.mean_speed);
      Run& best = ai ? best_ai : best_driven;
      if (r.us_per_car_step < best.us_per_car_step) best = r;
    }
  }
  std::printf("traffic %.2f us/car-step, driven %.2f us/car-step\n", best_ai.us_per_car_step,
              best_driven.us_per_car_step);
  std::printf("ratio ai_driver: %.2f\n", best_ai.us_per_car_step / best_driven.us_per_car_step);
  return 0;
}
