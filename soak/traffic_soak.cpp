// traffic_soak: the open world's twenty traffic cars and the player's car in the hands of a random
// driver for a long time, looking for what only shows over time: a state that turns non-finite, a
// traffic car stuck for more than 30 s, a pile-up that never clears, memory that grows, errors in
// the log.
//
//   build/soak/traffic_soak [MINUTES [SEED]]     (10 minutes of game time and seed 1 by default)
//
// The player's car is entered from the menu as in the game. Its driver picks new inputs every
// half second to three seconds, and the car is put back in the city when it leaves it; at the start
// and every ten minutes it stands for 90 s where the game first puts it, in the middle of a
// junction, which the traffic has to get round (the cars queued behind it are not counted as
// stuck while it stands: their 30 s start again when it drives on). Every game
// second each traffic car is checked: a car that has not driven 3 m in the last 30 s is stuck (a car
// waiting at a junction or behind another moves on well within that; a car set down elsewhere, by
// a reset or by the recycler that brings far cars near the player, starts its count again), and
// more than a quarter of the traffic stuck at once is a pile-up. Headless, 60 frames a second; the
// first fault ends the run with status 1 and says what and when.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "scenes/scene_list.h"
#include "soak/soak_checks.h"
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/scene_manager.h"
#include "vkt/traffic_recycler.h"

namespace {

using engine::Vec3;
using soak::finite;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kStuckSeconds = 30;
constexpr float kNear = 200.0f;  // m: traffic the player can meet

struct Soak {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  std::vector<VKT_AIDriver*> traffic;
  std::vector<std::deque<Vec3>> trail;       // each traffic car's position, one a second
  std::vector<std::deque<double>> odometer;  // and how far it had come, metres
  std::vector<int> placed;                   // each car's placements so far (resets, moves)
  std::mt19937 rng;
  double t = 0;
  bool ok = true;
  soak::SoakChecks checks{"traffic_soak"};
  bool parked = false;  // the player's car stands in a junction
  int teleports = 0, parks = 0, most_queued = 0, worst_stuck_at_once = 0;
  double metres = 0;       // driven by all the traffic
  double near_sum = 0;     // traffic cars within kNear of the player, summed over the checks
  int near_least = 1 << 30, checks_done = 0;

  explicit Soak(unsigned seed) : rng(seed) {
    engine::set_log_quiet(true);
    register_game_scenes();
    e.load_scene_now(0);
    e.frame(kFrame);
    e.load_scene_now(1);
    e.frame(kFrame);
    car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
    traffic = e.find_components<VKT_AIDriver>();
    trail.resize(traffic.size());
    odometer.resize(traffic.size());
    placed.resize(traffic.size());
  }
  ~Soak() {
    for (VKT_SceneManager* m : e.find_components<VKT_SceneManager>(true)) m->set_enabled(false);
  }

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  bool fail(const std::string& what) const { return checks.fail(t, what); }

  bool check() {
    if (!finite(car->node().position()) || !finite(car->rigid->velocity()) || !std::isfinite(car->engineRPM))
      return fail("the player's car's state is not finite");
    int stuck = 0, near = 0;
    const Vec3 me = car->node().position();
    for (std::size_t i = 0; i < traffic.size(); ++i) {
      VKT_CarState* c = traffic[i]->car();
      const Vec3 p = c->object().node().position();
      if (!finite(p) || !finite(c->rigid->velocity()) || !std::isfinite(c->speed))
        return fail("traffic car " + std::to_string(i) + "'s state is not finite");
      near += glm::length(Vec3{p.x - me.x, 0, p.z - me.z}) < kNear;
      auto& tr = trail[i];
      auto& od = odometer[i];
      if (traffic[i]->placed() != placed[i]) {
        // Set down elsewhere: its drive starts again from there.
        placed[i] = traffic[i]->placed();
        tr.clear();
        od.clear();
      }
      if (!tr.empty()) metres += glm::length(p - tr.back());
      od.push_back((od.empty() ? 0.0 : od.back()) + (tr.empty() ? 0.0 : glm::length(p - tr.back())));
      if (od.size() > kStuckSeconds + 1) od.pop_front();
      tr.push_back(p);
      if (tr.size() > kStuckSeconds + 1) tr.pop_front();
      if (!parked && od.size() == kStuckSeconds + 1 && od.back() - od.front() < 3.0) {
        ++stuck;
        char what[240];
        const VKT_AIDriver& d = *traffic[i];
        std::snprintf(what, sizeof what,
                      "traffic car %zu has not driven 3 m in %d s, at (%.0f, %.0f), lane %d at %.1f m%s, wanting %.0f km/h,"
                      " %s, gear %d",
                      i, kStuckSeconds, p.x, p.z, d.lane(), d.along(), d.crossing() ? " crossing" : "", d.targetSpeed(),
                      d.mode() == VKT_AIDriver::Mode::Reversing ? "reversing" : "driving", c->currentGear);
        const Vec3 pp = car->node().position();
        std::printf("  the player's car at (%.0f, %.0f), %.1f m away; this car at height %.2f, moving at %.1f m/s,"
                    " its up %.2f\n",
                    pp.x, pp.z, glm::length(pp - p), p.y, glm::length(c->rigid->velocity()), c->object().node().up().y);
        std::printf("  engine %d gas %.2f brake %.2f handbrake %.2f clutch %.2f speed %.2f rpm %.0f canControl %d"
                    " sleeping %d enabled %d\n", c->engineRunning, c->gasInput, c->brakeInput, c->handbrakeInput,
                    c->clutchInput, c->speed, c->engineRPM, c->canControl, c->isSleeping, c->is_active_and_enabled());
        return fail(what);
      }
    }
    worst_stuck_at_once = std::max(worst_stuck_at_once, stuck);
    if (stuck * 4 > static_cast<int>(traffic.size())) return fail("a pile-up: " + std::to_string(stuck) + " cars stuck");
    near_sum += near;
    near_least = std::min(near_least, near);
    ++checks_done;
    checks.errors(t);
    return true;
  }

  void drive_for(float seconds) {
    for (float left = seconds; left > 0; left -= kFrame) {
      e.frame(kFrame);
      t += kFrame;
      const Vec3 p = car->node().position();
      if (std::fabs(p.x) > 390 || std::fabs(p.z) > 390 || p.y < -20) {
        car->node().set_position_and_rotation({43, 0.6f, 0}, engine::euler(0, uniform(-180, 180), 0));
        car->rigid->set_velocity({0, 0, 0});
        car->rigid->set_angular_velocity({0, 0, 0});
        ++teleports;
      }
      if (std::fmod(t, 1.0) < kFrame && !check()) {
        ok = false;
        return;
      }
    }
  }

  // The player's car parked where the game puts it first, in the middle of a junction, for
  // `seconds`: the traffic has to find its way round it.
  void park_at_spawn(float seconds) {
    car->node().set_position_and_rotation({43, 0.6f, 0}, engine::euler(0, 0, 0));
    car->rigid->set_velocity({0, 0, 0});
    car->rigid->set_angular_velocity({0, 0, 0});
    engine::Input& in = e.input();
    in.hold_axis("Vertical", 0.0f);
    in.hold_axis("Horizontal", 0.0f);
    in.set_key(engine::Key::Space, true);
    parked = true;
    drive_for(seconds);
    parked = false;
    in.set_key(engine::Key::Space, false);
    ++parks;
    // Cars queued behind it waited, they were not stuck: from now on each has its 30 s again, so
    // a jam that does not clear once the player drives on still fails.
    int queued = 0;
    const Vec3 me = car->node().position();
    for (std::size_t i = 0; i < traffic.size(); ++i) {
      const Vec3 p = traffic[i]->node().position();
      queued += glm::length(Vec3{p.x - me.x, 0, p.z - me.z}) < 60.0f && traffic[i]->car()->speed < 2.0f;
      trail[i].clear();
      odometer[i].clear();
    }
    most_queued = std::max(most_queued, queued);
  }

  void random_inputs() {
    engine::Input& in = e.input();
    const float r = uniform(0, 1);
    in.hold_axis("Vertical", r < 0.6f ? uniform(0.3f, 1.0f) : r < 0.85f ? uniform(-1.0f, -0.2f) : 0.0f);
    in.hold_axis("Horizontal", uniform(0, 1) < 0.5f ? 0.0f : uniform(-1.0f, 1.0f));
    in.set_key(engine::Key::Space, uniform(0, 1) < 0.1f);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
  if (!(minutes > 0)) {
    std::fprintf(stderr, "usage: traffic_soak [MINUTES [SEED]]   (MINUTES a positive number)\n");
    return 2;
  }
  Soak s(seed);
  if (s.traffic.size() < 20) {
    std::printf("traffic_soak: %zu traffic cars in the open world, 20 expected\n", s.traffic.size());
    return 1;
  }
  double next_park = 0;  // at the start, then every ten minutes
  while (s.ok && s.t < minutes * 60.0) {
    if (s.t >= next_park) {
      s.park_at_spawn(90.0f);
      next_park += 600;
      continue;
    }
    s.random_inputs();
    s.drive_for(s.uniform(0.5f, 3.0f));
    s.checks.memory(s.t);
  }
  int resets = 0;
  for (const VKT_AIDriver* d : s.traffic) resets += d->resets();
  int moves = 0;
  for (const VKT_TrafficRecycler* r : s.e.find_components<VKT_TrafficRecycler>()) moves += r->moves();
  std::printf("traffic_soak: %.0f s of game time, seed %u: %zu traffic cars drove %.1f km (%.0f km/h on average),"
              " %d resets, %d moves near the player, %d returns of the player's car, %d parks of 90 s\n",
              s.t, seed, s.traffic.size(), s.metres / 1000.0, s.metres / std::max(s.t, 1.0) * 3.6 / s.traffic.size(),
              resets, moves, s.teleports, s.parks);
  std::printf("  at most %d cars stuck at once; within %.0f m of the player %.1f cars on average, at least %d;"
              " at most %d cars standing within 60 m at the end of a park\n",
              s.worst_stuck_at_once, kNear, s.near_sum / std::max(s.checks_done, 1), s.near_least, s.most_queued);
  return s.checks.finish(s.ok);
}
