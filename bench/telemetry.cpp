// telemetry: what the telemetry costs a headless frame of the test track with the player's car
// driving (full throttle, weaving). Three runs of the same drive in one process, interleaved
// round by round so that the machine's load falls on all three alike; the best round of each
// counts.
//
//   ratio telemetry:     frame with the overlay's plots fed / frame without telemetry (goal <= 1.05)
//   ratio telemetry_csv: frame recording the CSV / frame without telemetry            (goal <= 1.02)
//
// Usage: telemetry [rounds, default 7] [frames per round, default 600]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/input/input.h"
#include "scenes/test_track.h"
#include "vehicle/telemetry.h"

namespace {

using Clock = std::chrono::steady_clock;
enum class Mode { Off, Overlay, Csv };

// Seconds per frame over `frames` frames of driving.
double run(Mode mode, int frames, const std::string& csv) {
  engine::Engine e;
  build_test_track(e);
  if (mode != Mode::Off) {
    auto& t = e.create_object("Telemetry").add_component<CarTelemetry>(mode == Mode::Csv ? csv : std::string());
    if (mode == Mode::Overlay) t.set_overlay_visible(true);
  }
  const float dt = 1.0f / 60.0f;
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < 60; ++i) e.frame(dt);  // past the start
  const auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    e.input().hold_axis("Horizontal", (i / 90) % 2 ? 0.6f : -0.6f);
    e.frame(dt);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int frames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 600;
  engine::set_log_quiet(true);
  const std::string csv = "/tmp/dt-bench-telemetry-" + std::to_string(getpid()) + ".csv";
  double best[3] = {1e9, 1e9, 1e9};
  for (int r = 0; r < rounds; ++r)
    for (Mode m : {Mode::Off, Mode::Overlay, Mode::Csv})
      best[static_cast<int>(m)] = std::min(best[static_cast<int>(m)], run(m, frames, csv));
  std::remove(csv.c_str());
  std::printf("frame without telemetry   %8.1f us\n", best[0] * 1e6);
  std::printf("frame with the overlay    %8.1f us\n", best[1] * 1e6);
  std::printf("frame recording the CSV   %8.1f us\n", best[2] * 1e6);
  std::printf("ratio telemetry_csv: %.2f\n", best[2] / best[0]);
  std::printf("ratio telemetry: %.2f\n", best[1] / best[0]);
  return 0;
}
