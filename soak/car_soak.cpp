// car_soak: the default car on the test track in the hands of a random driver for a long time,
// looking for what only shows over time: sound sources or particles that pile up, dents past
// their bound, a state that turns non-finite, a car that leaves the world, memory that grows,
// errors in the log.
//
//   build/soak/car_soak [MINUTES [SEED]]     (10 minutes of game time and seed 1 by default)
//
// The driver picks new inputs every half second to three seconds (throttle, reverse, steering,
// handbrake, boost, headlamps), drives into the crash wall once a minute, asks for a repair now and then,
// and puts the car back on the road when it wanders off. Every game second the state is checked;
// the first fault ends the run with status 1 and says what and when. Headless, 60 frames a second.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/physics/rigid_body.h"
#include "engine/platform/log.h"
#include "engine/render/particles.h"
#include "scenes/test_track.h"
#include "soak/soak_checks.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_probe.h"
#include "vkt/audio_source_factory.h"
#include "vkt/scene_manager.h"

namespace {

using engine::Vec3;
using soak::finite;

constexpr float kFrame = 1.0f / 60.0f;

struct Soak {
  engine::Engine e;
  VKT_CarControllerV3* car = nullptr;
  std::mt19937 rng;
  double t = 0;    // game seconds
  bool ok = true;  // false once a check failed
  soak::SoakChecks checks{"car_soak"};
  int teleports = 0, crashes = 0, repairs = 0;
  std::size_t sources_at_start = 0, most_sources = 0, most_particles = 0;
  float top_speed = 0, deepest_dent = 0;

  explicit Soak(unsigned seed) : rng(seed) {
    engine::set_log_quiet(true);
    build_test_track(e);
    car = e.find_with_tag("Player")->get_component<VKT_CarControllerV3>();
  }
  ~Soak() {
    // The scene manager unhooks its handlers before the cars go.
    for (VKT_SceneManager* m : e.find_components<VKT_SceneManager>(true)) m->set_enabled(false);
  }

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

  void place(const Vec3& at, float yaw) {
    car->node().set_position_and_rotation(at, engine::euler(0, yaw, 0));
    car->rigid->set_velocity({0, 0, 0});
    car->rigid->set_angular_velocity({0, 0, 0});
  }

  std::size_t sources() const {
    const engine::SceneObject* box = VKT_AudioSourceFactory::Container(car->object());
    return box ? box->node().children().size() : 0;
  }
  std::size_t particles() const {
    std::size_t n = 0;
    for (const engine::ParticleSystem* p : car->object().get_components_in_children<engine::ParticleSystem>(true))
      n += p->alive_count();
    return n;
  }

  bool fail(const std::string& what) const { return checks.fail(t, what); }

  // Every game second.
  bool check() {
    const Vec3 p = car->node().position();
    if (!finite(p) || !finite(car->rigid->velocity()) || !std::isfinite(car->engineRPM) || !std::isfinite(car->speed))
      return fail("the car's state is not finite");
    if (car->speed > 1.1f * car->maxspeed) return fail("speed " + std::to_string(car->speed) + " km/h past the top speed");
    top_speed = std::max(top_speed, car->speed);
    float dent = 0;
    if (read_player_car("dent", dent)) {
      if (dent > car->maximumDamage * 100.0f + 1.0f) return fail("a dent of " + std::to_string(dent) + " cm");
      deepest_dent = std::max(deepest_dent, dent);
    }
    const std::size_t s = sources();
    most_sources = std::max(most_sources, s);
    // The crash and gear-shift sources remove themselves; a few may overlap.
    if (s > sources_at_start + 8) return fail(std::to_string(s) + " audio sources on the car (" +
                                              std::to_string(sources_at_start) + " at the start)");
    const std::size_t n = particles();
    most_particles = std::max(most_particles, n);
    if (n > 5000) return fail(std::to_string(n) + " live particles on the car");
    checks.errors(t);
    return true;
  }

  void drive_for(float seconds) {
    for (float left = seconds; left > 0; left -= kFrame) {
      e.frame(kFrame);
      t += kFrame;
      const Vec3 p = car->node().position();
      // Back on the road when it wandered off the track or fell out of the world.
      if (std::fabs(p.x) > 900 || std::fabs(p.z) > 2400 || p.y < -20) {
        place({0, 0.3f, 0}, uniform(-180, 180));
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
    in.set_key(engine::Key::F, uniform(0, 1) < 0.15f);  // boost
    in.set_key(engine::Key::L, uniform(0, 1) < 0.1f);   // headlamps, on and off
  }

  void crash() {
    engine::Input& in = e.input();
    in.set_key(engine::Key::Space, false);
    in.hold_axis("Horizontal", 0.0f);
    place({-100.0f + uniform(-6, 6), 0.05f, -1800.0f}, 0.0f);
    in.hold_axis("Vertical", 1.0f);
    drive_for(8.0f);
    ++crashes;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
  if (!(minutes > 0)) {
    std::fprintf(stderr, "usage: car_soak [MINUTES [SEED]]   (MINUTES a positive number)\n");
    return 2;
  }
  Soak s(seed);
  s.drive_for(1.0f);
  s.sources_at_start = s.sources();
  double next_crash = 60, next_repair = 45;
  while (s.ok && s.t < minutes * 60.0) {
    if (s.t >= next_crash) {
      s.crash();
      next_crash += 60;
    } else if (s.t >= next_repair) {
      s.car->repairNow = true;
      ++s.repairs;
      next_repair += 90;
    }
    s.random_inputs();
    s.drive_for(s.uniform(0.5f, 3.0f));
    s.checks.memory(s.t);
  }
  std::printf("car_soak: %.0f s of game time, seed %u: %d crashes, %d repairs, %d returns to the road\n", s.t, seed,
              s.crashes, s.repairs, s.teleports);
  std::printf("  top speed %.0f km/h, deepest dent %.1f cm, audio sources %zu at the start and at most %zu,"
              " at most %zu live particles\n",
              s.top_speed, s.deepest_dent, s.sources_at_start, s.most_sources, s.most_particles);
  return s.checks.finish(s.ok);
}
