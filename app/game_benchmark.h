#pragma once
// `drivetown --benchmark`: the player's car drives a fixed route of the open world (with the
// city's traffic) for a fixed time, in a window when there is one, and the run's frame times are
// printed and appended to a CSV so that runs compare over time. `--benchmark --headless`
// measures the simulation alone (fixed frame time, as fast as the machine goes).
//
// The route and the time are data: content/benchmark.json. The car is driven through the
// game's own input axes, so it steers, brakes and shifts as a player's car does.

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

struct BenchmarkRoute {
  std::vector<engine::Vec2> points;  // x, z of the open world, metres; driven in order, then again
  float speed_kmh = 60.0f;           // cruising speed
  float seconds = 60.0f;             // length of the run
  float warmup_seconds = 3.0f;       // not measured: the world loads, the car starts
};

// content/benchmark.json. False with a message naming the file and the field.
bool load_benchmark_route(BenchmarkRoute& out, std::string& error);

// Drives the car tagged "Player" along the route, and measures each frame.
class BenchmarkDriver : public engine::Behaviour {
 public:
  BenchmarkRoute route;
  void on_enable() override;
  void on_disable() override;
  void on_frame() override;

  std::size_t next_point() const { return next_; }
  int laps() const { return laps_; }
  // Per measured frame: wall time of the whole frame, and of its physics part (the engine's
  // FrameTiming: from the first physics step to the frame callbacks), seconds.
  std::vector<double> frame_seconds, physics_seconds;
  void frame_ended(double frame_wall_seconds);  // the app's loop calls it after each frame

 private:
  std::size_t next_ = 0;
  int laps_ = 0;
  double physics_spent_ = 0.0;
};

struct BenchmarkSummary {
  long frames = 0;
  double median_ms = 0, low1_ms = 0, worst_ms = 0;  // low1: the slowest 1 % of frames start here
  double physics_share = 0;                           // physics time / frame time, 0..1
};
BenchmarkSummary summarise(const std::vector<double>& frame_s, const std::vector<double>& physics_s);

namespace engine {
class Engine;
}

// One benchmark run in the app's loop: start() after the open world is loaded, after_frame()
// after every frame (false once the time is up), report() at the end.
class BenchmarkRun {
 public:
  // False with a message (a bad content/benchmark.json). seconds > 0 replaces the route's time.
  bool start(engine::Engine& e, std::string& error, float seconds = 0.0f);
  bool after_frame();
  // Prints the summary and appends a row to csv_path. Returns the exit status.
  int report(bool windowed, const std::string& csv_path, const std::string& version);

 private:
  engine::Engine* engine_ = nullptr;
  BenchmarkDriver* driver_ = nullptr;
  double last_ = -1.0;
  std::vector<int> draw_calls_;
};
