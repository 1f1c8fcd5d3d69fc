#pragma once
// AudioMixer: the engine's software mixer, one per engine (Engine::service<AudioMixer>()).
// Stereo float output at 48 kHz.
//
// Threads. Everything here is main-thread API except render(). Once per frame, in the drawing
// phase, the mixer walks the enabled AudioSources, advances their play heads on the unscaled
// clock, works out gains, pan, doppler and filter coefficients, and publishes the result as a
// snapshot (a triple buffer swapped under a lock held for a few instructions). render() reads
// only the latest snapshot and its own voice state: it never touches a component, never
// allocates and never calls into game code. With a device open, SDL's audio thread calls it;
// without one (headless runs, tests) the caller does, on the main thread.
//
// Continuity. A voice keeps its own play head and filter state between snapshots, so frame-rate
// jitter never clicks; it jumps to the published play head only when the source was (re)started
// or moved with set_time(). Gain changes ramp over one block of 256 samples.
//
// Recording. start_recording() captures the mix of a headless run: every frame the mixer renders
// exactly the frame's unscaled time of audio and appends it to a 16-bit stereo WAV file.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/biquad.h"
#include "engine/audio/clip.h"
#include "engine/audio/filter.h"
#include "engine/core/engine.h"

namespace engine {

class AudioSource;
class AudioListener;
class WavWriter;

class AudioMixer : public System {
 public:
  static constexpr int kSampleRate = 48000;  // Hz, output
  static constexpr int kMaxVoices = 256;     // sources heard at once; more are dropped
  static constexpr int kBlock = 256;         // samples per gain ramp and processing block
  // The master bus's limiter (render_block): untouched below kLimitFrom, never at or above
  // kLimitCeiling; its envelope falls back over kLimitRelease seconds.
  static constexpr float kLimitFrom = 0.7f, kLimitCeiling = 0.97f, kLimitRelease = 0.12f;

  explicit AudioMixer(Engine& engine);
  ~AudioMixer() override;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Global volume of everything heard, 0..1 (clamped; NaN reads as 0). The main menu sets 0,
  // the world scenes 1.
  void set_listener_volume(float volume);
  float listener_volume() const { return listener_volume_; }

  // The player's volumes, 0..1 each (clamped; NaN reads as 0), 1 by default. What is heard of a
  // source is its own gain times its bus's gain; the whole mix is then scaled by the master gain
  // and the listener volume together. The listener volume is the scenes' (the silent menu), the
  // master and bus gains the player's: neither overwrites the other. Changes ramp over one block.
  static constexpr int kBusCount = 4;
  void set_master_gain(float gain);
  float master_gain() const { return master_gain_; }
  void set_bus_gain(int bus, float gain);  // an unknown bus is ignored
  float bus_gain(int bus) const { return bus >= 0 && bus < kBusCount ? bus_gains_[bus] : 0.0f; }

  // Pauses every source: play heads hold and the output is silent, while playing() stays true.
  // The game's time scale does not pause sound; the game decides when to call this.
  void set_paused(bool paused);
  bool paused() const { return paused_; }

  // Opens the default output device (the windowed game calls it once). False, with a log line,
  // when there is no device; the mixer then stays headless. Tests never open a device.
  bool open_device();
  void close_device();
  bool device_open() const { return device_ != 0; }

  // Renders `frames` stereo frames (interleaved L, R) from the latest published snapshot,
  // advancing the mixer's voices. The render thread only: SDL's callback with a device open,
  // the caller otherwise. Output is finite and below full scale (the limiter).
  void render(float* stereo_out, int frames);

  // Records the mix of the run (headless only: false with a device open or when the file cannot
  // be written). Each frame renders that frame's unscaled time of sound into the file; do not
  // call render() yourself meanwhile. stop_recording() finishes the file (so does the mixer's
  // destruction).
  bool start_recording(const std::string& path);
  void stop_recording();
  bool recording() const { return recorder_ != nullptr; }
  // What the recording holds so far, every channel's samples: the largest magnitude and how many
  // reached full scale (|x| >= 0.999).
  struct RecordStats {
    float peak = 0.0f;
    long clipped = 0;
    long samples = 0;
  };
  const RecordStats& record_stats() const { return record_stats_; }

  // Builds and publishes a snapshot of the sources right now. draw() does this every frame;
  // call it directly only to publish between frames.
  void publish();

  // The listener heard (the one enabled last), or nullptr.
  AudioListener* listener() const { return listeners_.empty() ? nullptr : listeners_.back(); }
  // Sources in the last published snapshot.
  int published_voice_count() const { return published_count_; }

  void draw() override;  // advance play heads, record, publish

  // Registration by the components (on enable / disable).
  void add_source(AudioSource* s);
  void remove_source(AudioSource* s);
  // A registered source started playing (AudioSource::play).
  void list_playing(AudioSource* s);
  // Sources in the playing list: every registered source playing, and those that stopped since
  // the last snapshot (it drops them).
  std::size_t listed_count() const { return playing_.size(); }
  void add_listener(AudioListener* l);
  void remove_listener(AudioListener* l);

  // What the mixer needs of one playing source; filled on the main thread. One cache line: the
  // filters' coefficients, which most voices have none of, sit in the snapshot's own array.
  struct VoiceParams {
    std::uint64_t id = 0;
    const AudioClip* clip = nullptr;  // kept alive by the snapshot
    const float* samples = nullptr;   // null while a clip made on first use is not made yet
    std::int64_t length = 0;    // samples
    double head = 0.0;          // play head at publication, clip samples
    double step = 0.0;          // clip samples per output sample (rate ratio, pitch, doppler)
    float gain_l = 0.0f, gain_r = 0.0f;
    std::uint32_t generation = 0;
    std::uint16_t first_filter = 0;  // the voice's filters: Snapshot::filters[first_filter ..)
    std::uint8_t filter_count = 0;
    bool loop = false;
  };

 private:
  struct Snapshot {
    std::vector<VoiceParams> voices;  // sorted by id
    std::vector<BiquadCoeffs> filters;  // every voice's filters, each voice's together
    std::vector<AudioClipPtr> clips;  // keeps the clips alive while the audio thread reads them
    float master = 1.0f;
    bool paused = false;
    std::uint64_t serial = 0;
  };
  struct Voice {
    std::uint64_t id = 0;
    std::uint32_t generation = 0;
    const AudioClip* clip = nullptr;
    const float* samples = nullptr;  // null: silent (its clip not made), the play head moves on
    double pos = 0.0;
    float gain_l = 0.0f, gain_r = 0.0f;  // gains reached at the end of the last block
    bool ended = false;
    BiquadState state[AudioFilter::kMaxPerSource];
  };

  void publish_at(float dt);  // dt: unscaled seconds the play heads move
  void advance_and_build(Snapshot& out, float dt);
  void take_snapshot();  // render thread
  void render_block(float* out, int frames);
  static void sdl_callback(void* user, std::uint8_t* stream, int len);

  Engine& engine_;
  float listener_volume_ = 1.0f;
  float master_gain_ = 1.0f;
  float bus_gains_[kBusCount] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool paused_ = false;
  std::vector<AudioSource*> sources_;
  // The registered sources that play, in registration order (the order of sources_). The
  // snapshot walks only these: a city of cars has thousands of silent sources, and reading each
  // one every frame costs more than all the playing ones. A source joins when it starts playing
  // or is registered playing; the snapshot drops the ones it finds stopped, and remove_source
  // those that leave.
  // Each entry keeps beside the source what the snapshot needs of it that game code never
  // changes, and the motion it tracks, so that a frame reads one line of the source (see
  // AudioSource::volume) and one of its node. The node is the source's object's own (it lives as long
  // as the object, re-parenting moves no node), and the entry goes before the source does:
  // remove_source takes it out when the source is disabled, its object switched off or either
  // destroyed.
  struct Listed {
    AudioSource* source;
    const Node* node;
    std::uint64_t id;
    Vec3 last_position{0, 0, 0};  // where the source was at the last snapshot
    bool has_last_position = false;  // false: its motion is tracked from the next snapshot
    bool filtered = false;  // the source had filters at its last look-up
  };
  std::vector<Listed> playing_;
  bool playing_unsorted_ = false;  // a source joined out of registration order
  std::uint64_t next_order_ = 1;
  std::vector<AudioListener*> listeners_;
  std::uint64_t next_id_ = 1;
  std::uint64_t serial_ = 0;
  int published_count_ = 0;
  bool warned_voices_ = false;
  Vec3 listener_last_{0, 0, 0};
  Vec3 listener_velocity_{0, 0, 0};
  const AudioListener* listener_tracked_ = nullptr;

  // Hand-off: three snapshots; the main thread fills one that is neither published nor read.
  Snapshot buffers_[3];
  std::mutex handoff_;
  int published_ = -1;  // guarded by handoff_
  int reading_ = -1;    // guarded by handoff_; set by the render thread

  // Render-thread state.
  std::uint64_t render_serial_ = 0;
  const Snapshot* current_ = nullptr;
  float render_master_ = 0.0f;
  float limiter_env_ = 0.0f;  // render thread: the limiter's peak envelope
  std::vector<Voice> voices_, voices_spare_;  // capacity kMaxVoices, reserved up front
  std::vector<float> scratch_;                // one block of mono samples

  // Device and recording.
  std::uint32_t device_ = 0;
  std::unique_ptr<WavWriter> recorder_;
  std::vector<float> record_buffer_;
  RecordStats record_stats_;
  double record_carry_ = 0.0;  // fraction of an output sample owed to the next frame
};

// The current engine's mixer: the global listener volume, as the scenes set it.
void set_listener_volume(float volume);
float listener_volume();

}  // namespace engine
