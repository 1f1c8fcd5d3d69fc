// telemetry: what the telemetry costs a headless frame of the test track with the player's car
// driving (full throttle, weaving): the real game frame.
//
//   ratio telemetry:     frame with the overlay's plots fed / frame without telemetry (goal <= 1.05)
//   ratio telemetry_csv: frame recording the CSV / frame without telemetry            (goal <= 1.02)
//
// The three modes take turns on one drive: a round is a stretch of frames in each mode, back to
// back, each round in another of the six orders, so a burst of load on a shared machine falls on
// all three alike, the car is at much the same speed in each, and no mode always follows the same
// other. Between stretches the
// telemetry is made or removed, and a few frames settle untimed. A stretch is timed by the main
// thread's own CPU time (what other processes do does not count, nor does the CSV file's writer
// thread, which is not the frame's: its CPU time is printed beside), and each ratio is the median
// over the rounds of that round's ratio. A fresh engine and track every `kRoundsPerDrive` rounds
// keep the car on the track (a round drives it some 600 m). A stretch is long enough for the CSV
// file's ring to fill past half, so the writer is woken and writes while the frames are timed.
//
// Where the kernel lends a hardware counter, the main thread's instructions are counted too and
// their ratios printed; where it does not (most virtual machines), count them with
//
//   valgrind --tool=callgrind --toggle-collect='engine::Engine::frame(float)'
//            build/bench/telemetry 1 600 off          (and overlay, csv: one mode on its own)
//
// Usage: telemetry [rounds, default 36] [frames a stretch, default 720] [off|overlay|csv]

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/instruction_counter.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "scenes/test_track.h"
#include "vehicle/telemetry.h"

namespace {

enum class Mode { Off, Overlay, Csv };
constexpr const char* kModeNames[] = {"off", "overlay", "csv"};

using bench::process_cpu_s;
using bench::thread_cpu_s;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kRoundsPerDrive = 1, kSettleFrames = 20, kStartFrames = 60;
// Every order of the three modes in turn, so that each mode comes after each other one as often
// (what a mode leaves behind, a file closed or plots freed, falls on the next).
constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// One engine on the test track, its car driven at full throttle, weaving, with the telemetry of
// one mode (or none).
class Drive {
 public:
  // With a mode, its telemetry is there from the first frame on.
  explicit Drive(std::string csv, Mode from_start = Mode::Off) : csv_(std::move(csv)) {
    build_test_track(e_);
    make(from_start);
    e_.input().hold_axis("Vertical", 1.0f);
    frames(kStartFrames);  // past the start
  }
  void set_mode(Mode mode) {
    if (telemetry_) e_.destroy(telemetry_->object());
    make(mode);
    frames(kSettleFrames);
  }
  void make(Mode mode) {
    telemetry_ = nullptr;
    if (mode == Mode::Off) return;
    telemetry_ = &e_.create_object("Telemetry").add_component<CarTelemetry>(mode == Mode::Csv ? csv_ : std::string());
    if (mode == Mode::Overlay) telemetry_->set_overlay_visible(true);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i, ++frame_) {
      e_.input().hold_axis("Horizontal", (frame_ / 90) % 2 ? 0.6f : -0.6f);
      e_.frame(kDt);
    }
  }

 private:
  engine::Engine e_;
  std::string csv_;
  CarTelemetry* telemetry_ = nullptr;
  long frame_ = 0;
};

struct Stretch {
  double cpu_s = 0;             // main thread, per frame
  double other_cpu_s = 0;       // the process's other threads (the CSV writer), per frame
  long long instructions = -1;  // main thread, per frame
};

Stretch timed(Drive& d, int frames, bench::InstructionCounter& counter) {
  const double p0 = process_cpu_s(), t0 = thread_cpu_s();
  counter.start();
  d.frames(frames);
  Stretch r;
  if (counter.available()) r.instructions = static_cast<long long>(counter.stop());
  const double t1 = thread_cpu_s(), p1 = process_cpu_s();
  r.cpu_s = (t1 - t0) / frames;
  r.other_cpu_s = std::max(0.0, (p1 - p0) - (t1 - t0)) / frames;
  if (r.instructions >= 0) r.instructions /= frames;
  return r;
}

using bench::median;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 36;
  const int frames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 720;
  engine::set_log_quiet(true);
  const std::string csv = "/tmp/dt-bench-telemetry-" + std::to_string(getpid()) + ".csv";
  bench::InstructionCounter counter;

  if (argc > 3) {  // one mode on its own from the start, for callgrind
    for (int m = 0; m < 3; ++m)
      if (std::strcmp(argv[3], kModeNames[m]) == 0) {
        Drive d(csv, static_cast<Mode>(m));
        const Stretch r = timed(d, frames, counter);
        std::remove(csv.c_str());
        std::printf("%s: %.2f us a frame (main thread CPU)\n", kModeNames[m], r.cpu_s * 1e6);
        return 0;
      }
    std::fprintf(stderr, "telemetry: the mode must be off, overlay or csv\n");
    return 2;
  }

  std::vector<double> cpu[3], other[3], ratio_overlay, ratio_csv, ins_overlay, ins_csv;
  long long ins[3] = {-1, -1, -1};
  std::unique_ptr<Drive> drive;
  for (int r = 0; r < rounds; ++r) {
    if (r % kRoundsPerDrive == 0) {
      drive.reset();
      drive = std::make_unique<Drive>(csv);
    }
    Stretch got[3];
    for (int k = 0; k < 3; ++k) {
      const int m = kOrders[r % 6][k];
      drive->set_mode(static_cast<Mode>(m));
      got[m] = timed(*drive, frames, counter);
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
  drive.reset();
  std::remove(csv.c_str());

  // The middle half of the round ratios, to show how far one round can be off.
  auto spread = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f..%.3f", v[v.size() / 4], v[v.size() * 3 / 4]);
    return std::string(buf);
  };
  std::printf("%d rounds of %d frames a mode; main thread CPU time a frame, medians (the middle half of the round "
              "ratios)\n",
              rounds, frames);
  std::printf("frame without telemetry   %8.2f us\n", median(cpu[0]) * 1e6);
  std::printf("frame with the overlay    %8.2f us   (%s)\n", median(cpu[1]) * 1e6, spread(ratio_overlay).c_str());
  std::printf("frame recording the CSV   %8.2f us   (%s); the writer thread %.2f us a frame\n", median(cpu[2]) * 1e6,
              spread(ratio_csv).c_str(), median(other[2]) * 1e6);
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
