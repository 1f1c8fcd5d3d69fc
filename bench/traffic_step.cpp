// traffic_step: what driving itself costs a traffic car. Twenty cars of the factory on the open
// world's level (its ground, roads and buildings) and its lanes, in two worlds kept side by side:
//
//   traffic   each car with its AI driver, which follows the lanes, watches the cars ahead and
//             writes the pedals, the wheel and the lamps every step
//   driven    the same cars on the same lane slots with their AI driver switched off, their inputs
//             written from outside as the player's are: the very inputs the AI drivers wrote in a
//             recording run, so both worlds drive the same roads at the same speeds and differ
//             only by the driver's own work
//
// What is measured is Engine::frame at one physics step per frame: every component's step (the AI
// driver's with it), the Bullet step and the wheels' rays, and the rest of the frame (sound,
// lamps). The two worlds are stepped in turn, a round of 50 steps each, the order swapped every
// round, so both meet the same load of a shared machine; a round's time is the thread's CPU time,
// its instructions the user-space instructions from the CPU's counters (perf_event_open). The
// headline is the median of the rounds' ratios: a round disturbed by the rest of the machine does
// not move it.
//
// Where the counters cannot be read (a virtual machine, perf_event_paranoid), the instructions are
// counted by callgrind instead when valgrind is installed: the program runs itself once per case
// under it with `--case` and collects only the measured steps (shorter, as callgrind is ~50x
// slower; the count does not depend on the machine's load).
//
//   build/bench/traffic_step [ROUNDS]              (30 rounds)
//   build/bench/traffic_step --case traffic|driven [--steps N]   one world alone, for perf or valgrind
//
//   ratio ai_driver: traffic / driven, CPU per car-step at N = 20, median of the rounds (goal: at most 1.15)


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DT_HAVE_CALLGRIND 1
#endif

#include "bench/bench_clock.h"
#include "bench/instruction_counter.h"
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

constexpr float kStep = 0.02f;
constexpr int kCars = 20;
constexpr int kWarmupSteps = 150;
constexpr int kRoundSteps = 50;
constexpr int kCallgrindSteps = 250;

// CPU time of this thread: other work on the machine does not count against either case.
double cpu_us() { return bench::thread_cpu_s() * 1e6; }

// What a driver writes into a car in one step.
struct Inputs {
  float gas, brake, handbrake, steer;
  VKT_CarState::IndicatorsOn indicators;
  bool low_beam;
};
using Recording = std::vector<std::vector<Inputs>>;  // [car][physics step]

// Beside the AI driver in the step order (after the controller): records what the driver wrote,
// or, with the driver off, writes the recorded inputs back as the player's car gets its own.
class InputTape : public engine::Behaviour {
 public:
  std::vector<Inputs>* tape = nullptr;
  bool recording = false;
  void on_physics_step() override {
    VKT_CarState& c = *car_;
    if (recording) {
      tape->push_back({c.gasInput, c.brakeInput, c.handbrakeInput, c.steerInput, c.indicatorsOn, c.lowBeamHeadLightsOn});
      return;
    }
    if (step_ >= tape->size()) return;
    const Inputs& in = (*tape)[step_++];
    c.gasInput = in.gas;
    c.brakeInput = in.brake;
    c.handbrakeInput = in.handbrake;
    c.steerInput = in.steer;
    c.indicatorsOn = in.indicators;
    c.lowBeamHeadLightsOn = in.low_beam;
  }
  void on_create() override { car_ = get_component<VKT_CarState>(); }

 private:
  engine::Ref<VKT_CarState> car_;
  std::size_t step_ = 0;
};

enum class Count { None, Perf, Callgrind };

// One world: the open world's level with twenty cars of its own. With `record`, the AI drivers'
// inputs of every step are kept there; with `replay`, the drivers are off and those inputs are
// written instead. Made current while it is built; the caller keeps the engines' order.
struct World {
  std::unique_ptr<engine::Engine> e;
  std::vector<VKT_CarControllerV3*> cars;
  double us = 0, instructions = 0;  // measured so far
  int steps = 0;                    // measured so far

  World(Recording* replay, Recording* record) : e(std::make_unique<engine::Engine>()) {
    e->time().fixed_delta_time = kStep;
    register_game_level_types();
    engine::level::Level world = engine::level::Level::read("open_world.json");
    if (!world.ok()) {
      std::printf("traffic_step: the open world's level was refused\n");
      std::exit(1);
    }
    world.build(*e);
    // The level's own traffic goes; the worlds place their own cars on the same slots.
    for (engine::SceneObject* o : e->find_all_with_tag("AICar")) e->destroy(*o);
    e->frame(kStep);
    const VKT_LaneNetwork& net = *e->find_component<VKT_LaneNetwork>();
    if (record) record->assign(kCars, {});
    engine::Engine::BuildScope scope(*e);
    const int stride = static_cast<int>(net.lanes.size()) / kCars;
    for (int k = 0; k < kCars; ++k) {
      const int lane = k * stride;
      const float s = net.lanes[static_cast<std::size_t>(lane)].length() * 0.3f;
      const engine::Vec3 p = net.PointAt(lane, s), d = net.DirectionAt(lane, s);
      const engine::Quat q = engine::euler(0, std::atan2(d.x, d.z) * engine::kRad2Deg, 0);
      const int vehicle = 1 + k % vehicle_count();
      // The same template in both worlds (the same components, ActivateAICars switching the
      // controller on); driven, the driver is switched off before it ever starts.
      engine::SceneObject& o =
          e->spawn(living_world::traffic_car(vehicle, 7u + static_cast<unsigned>(k), false), p + engine::Vec3{0, 0.6f, 0}, q);
      if (replay || record) {
        auto& tape = o.add_component<InputTape>();
        tape.tape = &(replay ? *replay : *record)[static_cast<std::size_t>(k)];
        tape.recording = record != nullptr;
      }
      if (replay) o.get_component<VKT_AIDriver>()->set_enabled(false);
      cars.push_back(o.get_component<VKT_CarControllerV3>());
    }
  }
  float mean_speed() const {
    float v = 0;
    for (const VKT_CarControllerV3* c : cars) v += c->speed / kCars;
    return v;
  }
  double us_per_car_step() const { return us / steps / kCars; }
  double instructions_per_car_step() const { return instructions / steps / kCars; }
};

// The measured steps, in a function of their own so that callgrind can be told to collect them
// alone (--toggle-collect) should anyone want to look at them by function.
[[gnu::noinline]] void frames(engine::Engine& e, int steps) {
  for (int s = 0; s < steps; ++s) e.frame(kStep);
}

// `steps` steps of one world, its own engine current, counted into it; the round's time and
// instructions.
std::pair<double, double> measure(World& w, int steps, Count count, bench::InstructionCounter* counter) {
  engine::Engine::CurrentScope current(*w.e);
  const double t0 = cpu_us();
  if (count == Count::Perf) counter->start();
#ifdef DT_HAVE_CALLGRIND
  if (count == Count::Callgrind) {
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
  }
#endif
  frames(*w.e, steps);
#ifdef DT_HAVE_CALLGRIND
  if (count == Count::Callgrind) CALLGRIND_TOGGLE_COLLECT;
#endif
  const double n = count == Count::Perf ? static_cast<double>(counter->stop()) : 0.0;
  const double us = cpu_us() - t0;
  w.us += us;
  w.instructions += n;
  w.steps += steps;
  return {us, n};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The AI drivers' inputs over `steps` steps after the warm-up, from a world of their own.
Recording record(int steps) {
  Recording rec;
  World w(nullptr, &rec);
  frames(*w.e, kWarmupSteps + steps);
  return rec;
}

// Instructions per car-step of one case, counted by callgrind in a run of this program under it.
std::optional<double> callgrind_count(const char* self, const char* which) {
  if (std::system("valgrind --version > /dev/null 2>&1") != 0) return std::nullopt;
  const std::string out = "/tmp/traffic_step." + std::to_string(getpid()) + "." + which + ".callgrind";
  const std::string cmd = std::string("valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --callgrind-out-file=") +
                          out + " " + self + " --case " + which + " --steps " + std::to_string(kCallgrindSteps) +
                          " --callgrind > /dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream f(out);
  std::string line;
  std::optional<double> n;
  while (rc == 0 && std::getline(f, line))
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
      n = std::strtod(line.c_str() + line.find(':') + 1, nullptr) / kCallgrindSteps / kCars;
  std::remove(out.c_str());
  return n;
}

// --case: one world alone (the driven one records the AI's inputs first, uncounted).
int one_case(const std::string& which, int steps, bool callgrind) {
  if (which != "traffic" && which != "driven") {
    std::fprintf(stderr, "traffic_step: --case traffic or --case driven\n");
    return 2;
  }
  bench::InstructionCounter counter;
  const Count count = callgrind ? Count::Callgrind : counter.available() ? Count::Perf : Count::None;
  Recording rec;
  if (which == "driven") rec = record(steps);
  World w(which == "driven" ? &rec : nullptr, nullptr);
  frames(*w.e, kWarmupSteps);
  measure(w, steps, count, &counter);
  std::printf("%s N=%d: %.2f us/car-step", which.c_str(), kCars, w.us_per_car_step());
  if (count == Count::Perf) std::printf(", %.0f instructions/car-step", w.instructions_per_car_step());
  std::printf(" (mean speed %.1f km/h)\n", w.mean_speed());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  engine::set_log_quiet(true);
  int rounds = 30;
  std::string which;
  int steps = 1000;
  bool callgrind = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--case" && i + 1 < argc) which = argv[++i];
    else if (a == "--steps" && i + 1 < argc) steps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--callgrind") callgrind = true;
    else if (std::atoi(a.c_str()) > 0) rounds = std::atoi(a.c_str());
    else {
      std::fprintf(stderr, "usage: traffic_step [ROUNDS] | --case traffic|driven [--steps N]\n");
      return 2;
    }
  }
  if (!which.empty()) return one_case(which, steps, callgrind);

  bench::InstructionCounter counter;
  const Count count = counter.available() ? Count::Perf : Count::None;
  Recording rec = record(rounds * kRoundSteps);
  // Made in this order, destroyed in the reverse one (the engines' rule).
  World ai(nullptr, nullptr);
  World driven(&rec, nullptr);
  for (World* w : {&ai, &driven}) {
    engine::Engine::CurrentScope current(*w->e);
    frames(*w->e, kWarmupSteps);
  }
  std::vector<double> time_ratios, instruction_ratios;
  for (int round = 0; round < rounds; ++round) {
    std::pair<double, double> a, d;
    if (round % 2 == 0) {
      a = measure(ai, kRoundSteps, count, &counter);
      d = measure(driven, kRoundSteps, count, &counter);
    } else {
      d = measure(driven, kRoundSteps, count, &counter);
      a = measure(ai, kRoundSteps, count, &counter);
    }
    time_ratios.push_back(a.first / d.first);
    if (count == Count::Perf) instruction_ratios.push_back(a.second / d.second);
  }
  int same = 0;  // cars that ended where their twin of the other world did (the same drive)
  for (std::size_t k = 0; k < kCars; ++k)
    same += glm::length(ai.cars[k]->node().position() - driven.cars[k]->node().position()) < 0.01f;
  std::printf("traffic %.2f us/car-step, driven %.2f us/car-step over %d rounds of %d steps (mean speed %.1f / %.1f km/h)\n",
              ai.us_per_car_step(), driven.us_per_car_step(), rounds, kRoundSteps, ai.mean_speed(), driven.mean_speed());
  // A car in a tangle of contacts may part ways over a rounding difference; the rest drive alike.
  std::printf("%d of %d cars ended within 1 cm of their twin in the other world (the same drive)\n", same, kCars);
  std::vector<double> sorted = time_ratios;
  std::sort(sorted.begin(), sorted.end());
  std::printf("time ratio: median %.3f, middle half %.3f .. %.3f, range %.3f .. %.3f\n", median(time_ratios),
              sorted[sorted.size() / 4], sorted[sorted.size() * 3 / 4], sorted.front(), sorted.back());
  if (count == Count::Perf) {
    const auto [ilo, ihi] = std::minmax_element(instruction_ratios.begin(), instruction_ratios.end());
    std::printf("instruction ratio (CPU counters): median %.3f, range %.3f .. %.3f; %.0f / %.0f instructions per car-step\n",
                median(instruction_ratios), *ilo, *ihi, ai.instructions_per_car_step(), driven.instructions_per_car_step());
  } else {
    std::printf("instructions: the CPU's counters are not readable here; counting with callgrind (%d steps a case)\n",
                kCallgrindSteps);
    const auto t = callgrind_count(argv[0], "traffic"), d = callgrind_count(argv[0], "driven");
    if (t && d)
      std::printf("instruction ratio (callgrind): traffic %.0f / driven %.0f instructions per car-step = %.3f\n", *t, *d,
                  *t / *d);
    else
      std::printf("instructions: valgrind is not available either; not counted\n");
  }
  std::printf("ratio ai_driver: %.2f\n", median(time_ratios));
  return 0;
}
