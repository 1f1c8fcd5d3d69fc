// Not part of the regular run (disabled): records 10 s of the default car's mixed sound while it
// accelerates through the gears, to a WAV file outside the tree, and prints what it measured.
//
//   build-carfx/test_vehicle_audio --gtest_also_run_disabled_tests --gtest_filter='*Record*'
//   (DT_RECORD_WAV=/path/file.wav to choose the file; /tmp/drivetown_gears.wav by default)
//
// Per second: the mix's rms, and a pitch track from zero crossings of the low-passed mix (an
// estimate of the engine note's frequency) next to the car's gear, engine speed and speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/listener.h"
#include "engine/audio/mixer.h"
#include "engine/audio/wav.h"
#include "tests/vehicle_aids/controller_peer.h"

namespace {

TEST(CarAudioRecording, DISABLED_RecordTenSecondsThroughTheGears) {
  const char* env = std::getenv("DT_RECORD_WAV");
  const std::string path = env ? env : "/tmp/drivetown_gears.wav";
  TrackCar t;
  t.car->object().add_component<engine::AudioListener>();  // in the car: every source at full gain
  engine::AudioMixer& mixer = t.e.service<engine::AudioMixer>();
  ASSERT_TRUE(mixer.start_recording(path));

  struct Sample {
    float t, rpm, speed;
    int gear;
  };
  std::vector<Sample> track;
  const float dt = 1.0f / 60.0f;
  t.e.input().hold_axis("Vertical", 1.0f);
  for (int i = 0; i < 600; ++i) {
    if (i == 480) t.e.input().release_axis("Vertical");  // the last 2 s off the throttle
    t.e.frame(dt);
    if (i % 6 == 5) track.push_back({(i + 1) * dt, t.car->engineRPM, t.car->speed, t.car->currentGear});
  }
  mixer.stop_recording();

  const engine::AudioClipPtr wav = engine::load_wav(path);
  ASSERT_TRUE(wav);
  const int rate = wav->sample_rate();
  const std::vector<float>& x = wav->samples();
  std::printf("recorded %s: %.2f s at %d Hz\n", path.c_str(), wav->length(), rate);

  // One-pole low-pass at 400 Hz keeps the engine's fundamental and drops the hiss of the wind.
  std::vector<float> lp(x.size());
  const float a = 1.0f - std::exp(-2.0f * engine::kPi * 400.0f / static_cast<float>(rate));
  float y = 0;
  for (std::size_t i = 0; i < x.size(); ++i) lp[i] = y += a * (x[i] - y);

  const std::size_t window = static_cast<std::size_t>(rate) / 10;  // 0.1 s
  std::printf("  t(s)  rms     zc-Hz  gear  rpm    km/h\n");
  for (std::size_t w = 0; (w + 1) * window <= x.size(); ++w) {
    double sum = 0;
    int crossings = 0;
    for (std::size_t i = w * window; i < (w + 1) * window; ++i) {
      sum += double(x[i]) * x[i];
      if (i > w * window && (lp[i - 1] < 0) != (lp[i] < 0)) ++crossings;
    }
    const float tt = (w + 1) * 0.1f;
    const Sample* s = nullptr;
    for (const Sample& k : track)
      if (std::fabs(k.t - tt) < 0.051f) s = &k;
    if (w % 5 == 4 && s)
      std::printf("  %4.1f  %.4f  %5.0f  %d     %5.0f  %5.1f\n", tt, std::sqrt(sum / window), crossings / 2.0 / 0.1,
                  s->gear + 1, s->rpm, s->speed);
  }
  std::printf("  rms per second:");
  for (std::size_t sec = 0; (sec + 1) * rate <= x.size(); ++sec) {
    double sum = 0;
    for (std::size_t i = sec * rate; i < (sec + 1) * rate; ++i) sum += double(x[i]) * x[i];
    std::printf(" %.4f", std::sqrt(sum / rate));
  }
  std::printf("\n");
  EXPECT_GT(wav->length(), 9.9);
}

}  // namespace
