// traffic_soak: the open world's twenty traffic cars and the player's car in the hands of a random
// driver for a long time, looking for what only shows over time: a state that turns non-finite, a
// traffic car stuck for more than 30 s, a pile-up that never clears, memory that grows, errors in
// the log.
//
//   build/soak/traffic_soak [MINUTES [SEED]]     (10 minutes of game time and seed 1 by default)
//
// The player's car is entered from the menu as in the game. Its driver picks new inputs every
// half second to three seconds, and the car is put back in the city when it leaves it. Every game
// second each traffic car is checked: a car that has not driven 3 m in the last 30 s is stuck (a car
// waiting at a junction or behind another moves on well within that), and more than a quarter of
// the traffic stuck at once is a pile-up. Headless, 60 frames a second; the first fault ends the run
// with status 1 and says what and when.

#include <sys/resource.h>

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
#include "vehicle/car_controller.h"
#include "vkt/ai_driver.h"
#include "vkt/scene_manager.h"

namespace {

using engine::Vec3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kStuckSeconds = 30;

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

long peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Soak {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  std::vector<VKT_AIDriver*> traffic;
  std::vector<std::deque<Vec3>> trail;       // each traffic car's position, one a second
  std::vector<std::deque<double>> odometer;  // and how far it had come, metres
  std::mt19937 rng;
  double t = 0;
  bool ok = true;
  int teleports = 0, errors_seen = 0, worst_stuck_at_once = 0;
  double metres = 0;  // driven by all the traffic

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
  }
  ~Soak() {
    for (VKT_SceneManager* m : e.find_components<VKT_SceneManager>(true)) m->set_enabled(false);
  }

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  bool fail(const std::string& what) {
    std::printf("traffic_soak: at %.1f s of game time: %s\n", t, what.c_str());
    return false;
  }

  bool check() {
    if (!finite(car->node().position()) || !finite(car->rigid->velocity()) || !std::isfinite(car->engineRPM))
      return fail("the player's car's state is not finite");
    int stuck = 0;
    for (std::size_t i = 0; i < traffic.size(); ++i) {
      VKT_CarState* c = traffic[i]->car();
      const Vec3 p = c->object().node().position();
      if (!finite(p) || !finite(c->rigid->velocity()) || !std::isfinite(c->speed))
        return fail("traffic car " + std::to_string(i) + "'s state is not finite");
      auto& tr = trail[i];
      if (!tr.empty()) metres += glm::length(p - tr.back());
      auto& od = odometer[i];
      od.push_back((od.empty() ? 0.0 : od.back()) + (tr.empty() ? 0.0 : glm::length(p - tr.back())));
      if (od.size() > kStuckSeconds + 1) od.pop_front();
      tr.push_back(p);
      if (tr.size() > kStuckSeconds + 1) tr.pop_front();
      if (od.size() == kStuckSeconds + 1 && od.back() - od.front() < 3.0) {
        ++stuck;
        char what[240];
        const VKT_AIDriver& d = *traffic[i];
        std::snprintf(what, sizeof what,
                      "traffic car %zu has not driven 3 m in %d s, at (%.0f, %.0f), lane %d at %.1f m%s, wanting %.0f km/h,"
                      " %s, gear %d",
                      i, kStuckSeconds, p.x, p.z, d.lane(), d.along(), d.crossing() ? " crossing" : "", d.targetSpeed(),
                      d.mode() == VKT_AIDriver::Mode::Reversing ? "reversing" : "driving", c->currentGear);
        std::printf("  engine %d gas %.2f brake %.2f handbrake %.2f clutch %.2f speed %.2f rpm %.0f canControl %d"
                    " sleeping %d enabled %d\n", c->engineRunning, c->gasInput, c->brakeInput, c->handbrakeInput,
                    c->clutchInput, c->speed, c->engineRPM, c->canControl, c->isSleeping, c->is_active_and_enabled());
        return fail(what);
      }
    }
    worst_stuck_at_once = std::max(worst_stuck_at_once, stuck);
    if (stuck * 4 > static_cast<int>(traffic.size())) return fail("a pile-up: " + std::to_string(stuck) + " cars stuck");
    for (const engine::LogLine& l : engine::log_lines())
      if (l.level == engine::LogLevel::Error) {
        ++errors_seen;
        std::printf("traffic_soak: error logged at %.1f s: %s\n", t, l.text.c_str());
      }
    engine::clear_log();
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
  long rss_after_warmup = 0;
  while (s.ok && s.t < minutes * 60.0) {
    s.random_inputs();
    s.drive_for(s.uniform(0.5f, 3.0f));
    if (!rss_after_warmup && s.t > 60) rss_after_warmup = peak_rss_kb();
  }
  int resets = 0;
  for (const VKT_AIDriver* d : s.traffic) resets += d->resets();
  const long rss = peak_rss_kb();
  std::printf("traffic_soak: %.0f s of game time, seed %u: %zu traffic cars drove %.1f km (%.0f km/h on average),"
              " %d resets, %d returns of the player's car\n",
              s.t, seed, s.traffic.size(), s.metres / 1000.0, s.metres / std::max(s.t, 1.0) * 3.6 / s.traffic.size(),
              resets, s.teleports);
  std::printf("  at most %d cars stuck at once, %d errors logged, peak memory %.1f MB after the first minute, %.1f MB"
              " at the end\n",
              s.worst_stuck_at_once, s.errors_seen, rss_after_warmup / 1024.0, rss / 1024.0);
  if (!s.ok) return 1;
  if (rss_after_warmup && rss - rss_after_warmup > 64 * 1024) {
    std::printf("traffic_soak: memory grew by %.1f MB after the first minute\n", (rss - rss_after_warmup) / 1024.0);
    return 1;
  }
  if (s.errors_seen) return 1;
  std::printf("traffic_soak: passed\n");
  return 0;
}
