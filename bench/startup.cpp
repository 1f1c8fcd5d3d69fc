// startup: what a headless start of the game costs, and how much of it the cars' sounds take.
//
// A start is what `drivetown --headless` does before its first frame is on its way: the scene
// list, a fresh preference file, the main menu and showroom built (the showroom car spawned with
// its sound sources), and its first frames. The cars' clips are made at most once per process,
// so every start runs in a fresh child process. The two kinds alternate:
//   with sounds     the clips are left to the game, which makes each when it is first heard
//   clips skipped   every clip is made before the clock starts, so the start finds them ready
// and each figure is the median of the runs of its kind (CPU time of the child; wall time too).
// Also printed: what making every clip costs, which a start with the sound on (a window and an
// output device) pays on its first frame.
//
//   ratio startup: start with sounds / start with clips skipped   (goal: at most 1.2)
//
// Usage: startup [runs of each kind, default 7] [scene, default 0]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/prefs/store.h"
#include "scenes/scene_list.h"
#include "vkt/car_sounds.h"

namespace {

constexpr int kFrames = 3;

struct Times {
  double cpu_ms = 0, wall_ms = 0;
};

double cpu_ms_now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void make_every_clip() {
  const car_sounds::Defaults& d = car_sounds::defaults();
  for (const engine::AudioClipPtr& c : {d.engine_high, d.engine_medium, d.engine_low, d.engine_idle, d.engine_high_off,
                                        d.engine_medium_off, d.engine_low_off, d.engine_start, d.reverse_beeper, d.wind,
                                        d.brake_squeal, d.boost, d.turbo_whistle})
    (void)c->samples();
  for (const auto* family : {&d.gear_shifts, &d.crashes, &d.blow_offs})
    for (const engine::AudioClipPtr& c : *family) (void)c->samples();
}

// Making every clip, in a child of its own, CPU ms.
double making_cost() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const double c0 = cpu_ms_now();
    make_every_clip();
    const double ms = cpu_ms_now() - c0;
    std::_Exit(write(fds[1], &ms, sizeof ms) == static_cast<ssize_t>(sizeof ms) ? 0 : 4);
  }
  close(fds[1]);
  double ms = -1;
  if (read(fds[0], &ms, sizeof ms) != static_cast<ssize_t>(sizeof ms)) ms = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return ms;
}

// One start in this (child) process.
Times start_once(bool clips_ready, int scene, const std::string& prefs_path) {
  if (clips_ready) make_every_clip();
  const double cpu0 = cpu_ms_now();
  const auto wall0 = std::chrono::steady_clock::now();
  register_game_scenes();
  engine::Engine game;
  std::unique_ptr<engine::PreferenceStore> store = engine::PreferenceStore::open(prefs_path);
  game.set_prefs(store.get());
  if (!game.load_scene_now(scene)) std::_Exit(3);
  for (int f = 0; f < kFrames; ++f) game.frame(1.0f / 60.0f);
  Times t;
  t.cpu_ms = cpu_ms_now() - cpu0;
  t.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
  return t;
}

// Runs one start in a child and reads its times back through a pipe.
bool run_child(bool clips_ready, int scene, Times& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  char dir[] = "/tmp/drivetown-startup-XXXXXX";
  if (!mkdtemp(dir)) return false;
  const std::string prefs = std::string(dir) + "/prefs.db";
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    engine::set_log_quiet(true);
    const Times t = start_once(clips_ready, scene, prefs);
    const bool ok = write(fds[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    std::_Exit(ok ? 0 : 4);
  }
  close(fds[1]);
  const bool got = read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((prefs + suffix).c_str());
  rmdir(dir);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int scene = argc > 2 ? std::atoi(argv[2]) : 0;
  std::vector<double> cpu[2], wall[2];  // [0] with sounds, [1] clips skipped
  for (int r = 0; r < runs; ++r)
    for (int kind : {0, 1}) {
      Times t;
      if (!run_child(kind == 1, scene, t)) {
        std::fprintf(stderr, "startup: a start of scene %d failed\n", scene);
        return 1;
      }
      cpu[kind].push_back(t.cpu_ms);
      wall[kind].push_back(t.wall_ms);
    }
  std::vector<double> making;
  for (int r = 0; r < 3; ++r) making.push_back(making_cost());
  std::printf("making every car clip: %.1f ms CPU (median of 3)\n", median(making));
  std::printf("start of scene %d, median of %d runs each\n", scene, runs);
  std::printf("  with sounds     %8.1f ms CPU %8.1f ms wall\n", median(cpu[0]), median(wall[0]));
  std::printf("  clips skipped   %8.1f ms CPU %8.1f ms wall\n", median(cpu[1]), median(wall[1]));
  std::printf("ratio startup: %.2f\n", median(cpu[0]) / median(cpu[1]));
  return 0;
}
