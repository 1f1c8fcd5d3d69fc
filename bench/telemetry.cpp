// telemetry: what the telemetry costs a headless frame of the test track with the player's car
// driving (full throttle, weaving): the real game frame, the same drive in every run.
//
//   ratio telemetry:     frame with the overlay's plots fed / frame without telemetry (goal <= 1.05)
//   ratio telemetry_csv: frame recording the CSV / frame without telemetry            (goal <= 1.02)
//
// Each run is a fresh engine and track; a round runs the three modes back to back, in an order
// that turns from round to round, so a burst of load on the machine falls on all three alike.
// A run is timed by the main thread's own CPU time (what other processes do to the machine
// does not count, nor does the CSV file's writer thread, which is not the frame's: its CPU
// time is printed beside), and each ratio is the median over the rounds of that round's ratio.
// Where the kernel lends a hardware counter, the main thread's instructions are counted too
// and their ratios printed; where it does not (most virtual machines), count them with
//
//   valgrind --tool=callgrind --toggle-collect='engine::Engine::frame(float)'
//            build/bench/telemetry 1 600 off          (and overlay, csv)
//
// Usage: telemetry [rounds, default 9] [frames per run, default 1200] [off|overlay|csv: that run once]

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "scenes/test_track.h"
#include "vehicle/telemetry.h"

namespace {

enum class Mode { Off, Overlay, Csv };
constexpr const char* kModeNames[] = {"off", "overlay", "csv"};

double thread_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double process_cpu_s() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The calling thread's user-space instructions, from a hardware counter; -1 where there is none.
class InstructionCounter {
 public:
  InstructionCounter() {
    perf_event_attr a{};
    a.type = PERF_TYPE_HARDWARE;
    a.size = sizeof a;
    a.config = PERF_COUNT_HW_INSTRUCTIONS;
    a.disabled = 1;
    a.exclude_kernel = 1;
    a.exclude_hv = 1;
    fd_ = static_cast<int>(syscall(SYS_perf_event_open, &a, 0, -1, -1, 0));  // this thread, any CPU
  }
  ~InstructionCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool available() const { return fd_ >= 0; }
  void start() {
    if (fd_ < 0) return;
    ioctl_(PERF_EVENT_IOC_RESET);
    ioctl_(PERF_EVENT_IOC_ENABLE);
  }
  long long stop() {
    if (fd_ < 0) return -1;
    ioctl_(PERF_EVENT_IOC_DISABLE);
    long long n = 0;
    return read(fd_, &n, sizeof n) == static_cast<ssize_t>(sizeof n) ? n : -1;
  }

 private:
  void ioctl_(unsigned long request) { ioctl(fd_, request, 0); }
  int fd_ = -1;
};

struct Run {
  double cpu_s = 0;           // main thread, per frame
  double other_cpu_s = 0;     // the process's other threads (the CSV writer), per frame
  long long instructions = -1;  // main thread, per frame
};

Run run(Mode mode, int frames, const std::string& csv, InstructionCounter& counter) {
  engine::Engine e;
  build_test_track(e);
  if (mode != Mode::Off) {
    auto& t = e.create_object("Telemetry").add_component<CarTelemetry>(mode == Mode::Csv ? csv : std::string());
    if (mode == Mode::Overlay) t.set_overlay_visible(true);
  }
  const float dt = 1.0f / 60.0f;
  e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < 60; ++i) e.frame(dt);  // past the start
  const double p0 = process_cpu_s(), t0 = thread_cpu_s();
  counter.start();
  for (int i = 0; i < frames; ++i) {
    e.input().hold_axis("Horizontal", (i / 90) % 2 ? 0.6f : -0.6f);
    e.frame(dt);
  }
  Run r;
  r.instructions = counter.stop();
  const double t1 = thread_cpu_s(), p1 = process_cpu_s();
  r.cpu_s = (t1 - t0) / frames;
  r.other_cpu_s = std::max(0.0, (p1 - p0) - (t1 - t0)) / frames;
  if (r.instructions >= 0) r.instructions /= frames;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int frames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1200;
  engine::set_log_quiet(true);
  const std::string csv = "/tmp/dt-bench-telemetry-" + std::to_string(getpid()) + ".csv";
  InstructionCounter counter;

  if (argc > 3) {  // one run of one mode, for callgrind
    for (int m = 0; m < 3; ++m)
      if (std::strcmp(argv[3], kModeNames[m]) == 0) {
        const Run r = run(static_cast<Mode>(m), frames, csv, counter);
        std::remove(csv.c_str());
        std::printf("%s: %.2f us a frame (main thread CPU)\n", kModeNames[m], r.cpu_s * 1e6);
        return 0;
      }
    std::fprintf(stderr, "telemetry: the mode must be off, overlay or csv\n");
    return 2;
  }

  std::vector<double> cpu[3], other[3], ratio_overlay, ratio_csv, ins_overlay, ins_csv;
  long long ins[3] = {-1, -1, -1};
  for (int r = 0; r < rounds; ++r) {
    Run got[3];
    for (int k = 0; k < 3; ++k) {
      const int m = (r + k) % 3;
      got[m] = run(static_cast<Mode>(m), frames, csv, counter);
    }
    for (int m = 0; m < 3; ++m) {
      cpu[m].push_back(got[m].cpu_s);
      other[m].push_back(got[m].other_cpu_s);
      ins[m] = got[m].instructions;
    }
    ratio_overlay.push_back(got[1].cpu_s / got[0].cpu_s);
    ratio_csv.push_back(got[2].cpu_s / got[0].cpu_s);
    if (got[0].instructions > 0 && got[1].instructions >= 0 && got[2].instructions >= 0) {
      ins_overlay.push_back(static_cast<double>(got[1].instructions) / static_cast<double>(got[0].instructions));
      ins_csv.push_back(static_cast<double>(got[2].instructions) / static_cast<double>(got[0].instructions));
    }
  }
  std::remove(csv.c_str());

  std::printf("%d rounds of %d frames; main thread CPU time a frame, medians (range of the round ratios)\n", rounds,
              frames);
  auto range = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f..%.3f", v.front(), v.back());
    return std::string(buf);
  };
  std::printf("frame without telemetry   %8.2f us\n", median(cpu[0]) * 1e6);
  std::printf("frame with the overlay    %8.2f us   (%s)\n", median(cpu[1]) * 1e6, range(ratio_overlay).c_str());
  std::printf("frame recording the CSV   %8.2f us   (%s); the writer thread %.2f us a frame\n", median(cpu[2]) * 1e6,
              range(ratio_csv).c_str(), median(other[2]) * 1e6);
  if (ins_csv.empty()) {
    std::printf("instructions: no hardware counter here (%s); count them with callgrind\n",
                counter.available() ? "it reads nothing" : "perf_event_open refused");
  } else {
    std::printf("instructions a frame: %lld off, %lld overlay, %lld csv\n", ins[0], ins[1], ins[2]);
    std::printf("ratio telemetry_instructions: %.3f\n", median(ins_overlay));
    std::printf("ratio telemetry_csv_instructions: %.3f\n", median(ins_csv));
  }
  std::printf("ratio telemetry_csv: %.2f\n", median(ratio_csv));
  std::printf("ratio telemetry: %.2f\n", median(ratio_overlay));
  return 0;
}
