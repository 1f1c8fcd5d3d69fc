// city_frame: what the city and its activities cost a headless frame, against the same car on the
// test track, side by side in one run.
//
// Each round loads a scene in a fresh engine, puts the default car at its start (the test track's
// own spawn; in the open world the west end of the boulevard, facing east, with the traffic
// switched off as a race does: bench/world_frame weighs the traffic against as many cars on the
// test track), holds full throttle and runs 600 frames of 1/60 s (physics, triggers, the
// activities, no drawing). It prints the
// open world's trigger volumes, objects and colliders, the scene-1 load time (the level, the
// activities with their HUD parts, the car), and per round the mean frame time of both.
//
//   ratio city_frame: median open-world frame / median test-track frame   (goal: <= 1.30)
//
// Usage: city_frame [rounds, default 5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "scenes/scene_list.h"
#include "scenes/test_track.h"
#include "vehicle/car_controller.h"

namespace {

using bench::Clock;
using bench::median;
using bench::ms_since;

constexpr int kFrames = 600;
constexpr float kFrame = 1.0f / 60.0f;

struct Round {
  double load_ms = 0, frame_ms = 0;
  std::size_t triggers = 0, objects = 0, colliders = 0;
  float end_kmh = 0;
};

Round run(int scene, bool boulevard) {
  Round r;
  engine::MemoryPreferences prefs;
  engine::Engine e;
  e.set_prefs(&prefs);
  // The menu first, as a player comes: it hands the chosen car to the world.
  if (scene == 1 && e.load_scene_now(0)) e.frame(kFrame);
  const auto t0 = Clock::now();
  if (!e.load_scene_now(scene)) {
    std::fprintf(stderr, "city_frame: scene %d did not load\n", scene);
    std::exit(1);
  }
  e.frame(kFrame);
  r.load_ms = ms_since(t0);
  engine::SceneObject* p = e.find_with_tag("Player");
  if (!p) {
    std::fprintf(stderr, "city_frame: scene %d has no player car\n", scene);
    std::exit(1);
  }
  if (boulevard) {
    p->node().set_position_and_rotation({-1300, 0.6f, -4}, engine::euler(0, 90, 0));
    if (engine::SceneObject* traffic = e.find_with_tag("AICars")) traffic->set_active(false);
  }
  auto* car = p->get_component<VKT_CarControllerV3>();
  car->permanentGas = true;
  for (const auto& o : e.objects()) {
    ++r.objects;
    for (auto* c : o->get_components<engine::Collider>()) {
      ++r.colliders;
      r.triggers += c->is_trigger();
    }
  }
  for (int i = 0; i < 30; ++i) e.frame(kFrame);  // settle
  const auto t1 = Clock::now();
  for (int i = 0; i < kFrames; ++i) e.frame(kFrame);
  r.frame_ms = ms_since(t1) / kFrames;
  r.end_kmh = car->speed;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  engine::set_log_quiet(true);
  register_game_scenes();
  const int track = kTestTrackScene;
  std::vector<double> world_ms, track_ms, load_ms;
  Round last;
  for (int i = 0; i < rounds; ++i) {
    const Round t = run(track, false);
    const Round w = run(1, true);
    track_ms.push_back(t.frame_ms);
    world_ms.push_back(w.frame_ms);
    load_ms.push_back(w.load_ms);
    last = w;
    std::printf("round %d: test track %.3f ms/frame (car at %.0f km/h after 10 s), open world %.3f ms/frame (%.0f km/h)\n",
                i + 1, t.frame_ms, t.end_kmh, w.frame_ms, w.end_kmh);
  }
  std::printf("open world: %zu objects, %zu colliders, %zu trigger volumes\n", last.objects, last.colliders,
              last.triggers);
  std::printf("open world load (level, activities, HUD, car, first frame): median %.1f ms\n", median(load_ms));
  std::printf("ratio city_frame: %.2f\n", median(world_ms) / median(track_ms));
  return 0;
}
