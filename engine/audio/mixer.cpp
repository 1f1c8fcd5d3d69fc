#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/listener.h"
#include "engine/audio/source.h"
#include "engine/audio/wav.h"
#include "engine/core/scene_object.h"
#include "engine/platform/log.h"

namespace engine {
namespace {

constexpr float kSpeedOfSound = 343.0f;  // m/s
constexpr float kTeleportSpeed = 300.0f; // m/s; faster moves are jumps, not motion
constexpr float kPanWidth = 0.8f;        // balance of a source straight to one side
constexpr float kMaxPitch = 8.0f;
constexpr int kRecordChunk = 1024;       // frames per write while recording

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Velocity from the distance moved since the last frame; jumps read as standing still.
Vec3 track(Vec3& last, const Vec3& now, float dt) {
  Vec3 v{0, 0, 0};
  if (dt > 0.0f) {
    v = (now - last) / dt;
    if (!(glm::length(v) <= kTeleportSpeed)) v = Vec3{0, 0, 0};  // also catches NaN
  }
  last = now;
  return v;
}

// Linear rolloff between the two distances (see source.h).
float distance_gain(float dist, float mn, float mx) {
  if (mx <= mn) return dist <= mx ? 1.0f : 0.0f;
  if (dist <= mn) return 1.0f;
  if (dist >= mx) return 0.0f;
  return 1.0f - (dist - mn) / (mx - mn);
}

// Resamples a clip into out[0..n) by linear interpolation from pos, stepping by step. Returns
// false when a one-shot ran past its end (the rest of out is zero).
bool generate(const float* s, std::int64_t len, bool loop, double& pos, double step, float* out,
              int n) {
  const double last = static_cast<double>(len - 1);
  int i = 0;
  while (i < n) {
    if (pos >= static_cast<double>(len)) {
      if (!loop) {
        std::fill(out + i, out + n, 0.0f);
        return false;
      }
      pos = std::fmod(pos, static_cast<double>(len));
    }
    if (pos < last) {
      // Samples for which idx + 1 stays inside the clip, with a margin of one step against
      // rounding in the running sum: the loop below needs no bounds checks.
      const double room = (last - pos) / step - 1e-6;
      const std::int64_t k = room > 0.0 ? static_cast<std::int64_t>(room) : 0;
      const int m = static_cast<int>(std::min<std::int64_t>(k, n - i));
      for (int j = 0; j < m; ++j) {
        const std::int64_t idx = static_cast<std::int64_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(idx));
        const float a = s[idx];
        out[i++] = a + (s[idx + 1] - a) * frac;
        pos += step;
      }
      if (m > 0) continue;
    }
    // The last sample of the clip: interpolate towards the start (loop) or towards silence.
    std::int64_t idx = static_cast<std::int64_t>(pos);
    if (idx > len - 1) idx = len - 1;
    const float frac = static_cast<float>(pos - static_cast<double>(idx));
    const float a = s[idx];
    const float b = idx + 1 < len ? s[idx + 1] : (loop ? s[0] : 0.0f);
    out[i++] = a + (b - a) * frac;
    pos += step;
  }
  return true;
}

}  // namespace

AudioMixer::AudioMixer(Engine& engine) : engine_(engine) {
  for (Snapshot& b : buffers_) {
    b.voices.reserve(kMaxVoices);
    b.filters.reserve(kMaxVoices * AudioFilter::kMaxPerSource);
    b.clips.reserve(kMaxVoices);
  }
  voices_.reserve(kMaxVoices);
  voices_spare_.reserve(kMaxVoices);
  scratch_.assign(kBlock, 0.0f);
  engine_.add_system(this);
}

AudioMixer::~AudioMixer() {
  close_device();
  stop_recording();
  engine_.remove_system(this);
}

void AudioMixer::set_listener_volume(float volume) {
  listener_volume_ = std::isfinite(volume) ? clamp01(volume) : 0.0f;
}

void AudioMixer::set_master_gain(float gain) { master_gain_ = std::isfinite(gain) ? clamp01(gain) : 0.0f; }

void AudioMixer::set_bus_gain(int bus, float gain) {
  if (bus < 0 || bus >= kBusCount) return;
  bus_gains_[bus] = std::isfinite(gain) ? clamp01(gain) : 0.0f;
}

void AudioMixer::set_paused(bool paused) { paused_ = paused; }

void AudioMixer::add_source(AudioSource* s) {
  if (s->registered_) return;
  if (s->id_ == 0) s->id_ = next_id_++;
  s->order_ = next_order_++;
  s->registered_ = true;
  sources_.push_back(s);
  if (s->playing_) list_playing(s);
}
void AudioMixer::remove_source(AudioSource* s) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
  s->registered_ = false;
  if (s->listed_) {
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(), [s](const Listed& l) { return l.source == s; }),
                   playing_.end());
    s->listed_ = false;
  }
}
void AudioMixer::list_playing(AudioSource* s) {
  if (s->listed_ || !s->registered_) return;
  if (!playing_.empty() && playing_.back().source->order_ > s->order_) playing_unsorted_ = true;
  playing_.push_back(Listed{s, &s->node(), s->id_, {}, false, !s->filters_.empty()});
  s->listed_ = true;
}
void AudioMixer::add_listener(AudioListener* l) {
  remove_listener(l);
  listeners_.push_back(l);
}
void AudioMixer::remove_listener(AudioListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
  if (listener_tracked_ == l) listener_tracked_ = nullptr;
}

// --- main thread: play heads and the snapshot ----------------------------------------------

void AudioMixer::draw() {
  const float dt = finite_or(engine_.time().unscaled_delta_time, 0.0f);
  if (recorder_ && !device_open()) {
    // The sound of the frame that just passed comes from the snapshot published at its start.
    const double want = static_cast<double>(dt) * kSampleRate + record_carry_;
    std::int64_t frames = static_cast<std::int64_t>(want);
    record_carry_ = want - static_cast<double>(frames);
    while (frames > 0) {
      const int n = static_cast<int>(std::min<std::int64_t>(frames, kRecordChunk));
      render(record_buffer_.data(), n);
      for (int k = 0; k < 2 * n; ++k) {
        const float a = std::fabs(record_buffer_[static_cast<std::size_t>(k)]);
        record_stats_.peak = std::max(record_stats_.peak, a);
        record_stats_.clipped += a >= 0.999f;
      }
      record_stats_.samples += 2 * n;
      recorder_->write(record_buffer_.data(), n);
      frames -= n;
    }
  }
  publish_at(dt > 0.0f ? dt : 0.0f);
}

void AudioMixer::publish() { publish_at(0.0f); }

void AudioMixer::publish_at(float dt) {
  int w = 0;
  {
    std::lock_guard<std::mutex> lock(handoff_);
    while (w == published_ || w == reading_) ++w;  // three buffers: one is always free
  }
  Snapshot& s = buffers_[w];
  advance_and_build(s, dt);
  s.serial = ++serial_;
  published_count_ = static_cast<int>(s.voices.size());
  std::lock_guard<std::mutex> lock(handoff_);
  published_ = w;
}

void AudioMixer::advance_and_build(Snapshot& out, float dt) {
  out.voices.clear();
  out.filters.clear();
  // out.clips is overwritten in place and cut to length at the end rather than emptied: a slot
  // that already holds the same clip (the usual case, frame after frame) is left alone, which
  // spares two reference-count updates per voice.
  std::size_t clip_count = 0;
  out.master = listener_volume_ * master_gain_;
  out.paused = paused_;

  const AudioListener* l = listener();
  const Vec3 lp = l ? l->node().position() : Vec3{0, 0, 0};
  const Quat to_listener = l ? glm::conjugate(l->node().rotation()) : Quat{1, 0, 0, 0};
  if (l != listener_tracked_) {
    listener_tracked_ = l;
    listener_last_ = lp;
    listener_velocity_ = Vec3{0, 0, 0};
  } else {
    listener_velocity_ = track(listener_last_, lp, dt);
  }

  // The playing list in the order of sources_: which voices the cap drops, and the order the
  // voices are built in, are those of a walk over every source.
  if (playing_unsorted_) {
    std::sort(playing_.begin(), playing_.end(),
              [](const Listed& a, const Listed& b) { return a.source->order_ < b.source->order_; });
    playing_unsorted_ = false;
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < playing_.size(); ++k) {
    Listed& entry = playing_[k];
    AudioSource* src = entry.source;
    // A silent source costs nothing: it leaves the list, and its motion is tracked again from
    // the frame it plays (its first frame hears no doppler shift).
    if (!src->playing_) {
      src->listed_ = false;
      continue;
    }
    Listed& e = playing_[kept++];
    if (&e != &entry) e = entry;
    // The source's own placement is worked out without being kept: its car moves before the
    // next frame, and keeping it would write another line of the node for nothing.
    const Vec3 p = e.node->read_position();
    Vec3 velocity{0, 0, 0};
    if (!e.has_last_position) {
      e.has_last_position = true;
      e.last_position = p;
    } else {
      velocity = track(e.last_position, p, dt);
    }
    if (!src->clip_ || src->clip_->empty()) {
      src->stop();
      continue;
    }
    const AudioClip& clip = *src->clip_;

    float pitch = finite_or(src->pitch, 0.0f);
    pitch = pitch < 0.0f ? 0.0f : (pitch > kMaxPitch ? kMaxPitch : pitch);
    float gain = clamp01(finite_or(src->volume, 0.0f));
    gain *= bus_gains_[src->bus >= 0 && src->bus < kBusCount ? src->bus : 0];
    float pan = 0.0f, doppler = 1.0f;
    if (src->is_3d()) {
      const float mn = std::max(0.0f, finite_or(src->min_distance, 0.0f));
      const float mx = std::max(0.0f, finite_or(src->max_distance, 0.0f));
      const Vec3 d = p - lp;
      const float dist = glm::length(d);
      gain *= distance_gain(dist, mn, mx);
      if (dist > 1e-4f) {
        const Vec3 local = to_listener * d;
        pan = kPanWidth * clamp(local.x / dist, -1.0f, 1.0f);
        const float level = clamp(finite_or(src->doppler_level, 0.0f), 0.0f, 5.0f);
        if (level > 0.0f) {
          const Vec3 towards_listener = -d / dist;
          const float lim = 0.9f * kSpeedOfSound;
          const float vs = clamp(glm::dot(velocity, towards_listener) * level, -lim, lim);
          const float vl = clamp(glm::dot(listener_velocity_, towards_listener) * level, -lim, lim);
          doppler = clamp((kSpeedOfSound - vl) / (kSpeedOfSound - vs), 0.5f, 2.0f);
        }
      }
    }

    // Move the play head over the frame that just passed (not over the frame it started in).
    const double rate = static_cast<double>(pitch) * doppler;  // clip seconds per second
    const double len = static_cast<double>(clip.sample_count());
    if (!paused_ && !src->fresh_ && dt > 0.0f) {
      src->head_ += static_cast<double>(dt) * clip.sample_rate() * rate;
      if (src->head_ >= len) {
        if (!src->loop) {
          src->stop();
          continue;
        }
        src->head_ = std::fmod(src->head_, len);
      }
    }
    src->fresh_ = false;

    if (static_cast<int>(out.voices.size()) >= kMaxVoices) {
      if (!warned_voices_) log_error("Audio: too many sources playing; the extra ones are not heard.");
      warned_voices_ = true;
      continue;
    }
    VoiceParams& v = out.voices.emplace_back();
    v.id = e.id;
    v.generation = src->generation_;
    v.clip = &clip;
    // With a device the audio thread reads the samples, so they are made here, on the main
    // thread; without one render() is called on the main thread and makes them when it first
    // needs them, so a headless run that nobody listens to never makes them.
    v.samples = device_open() || clip.made() ? clip.data() : nullptr;
    v.length = clip.sample_count();
    v.loop = src->loop;
    v.head = src->head_;
    v.step = rate * clip.sample_rate() / kSampleRate;
    v.gain_l = gain * std::min(1.0f, 1.0f - pan);
    v.gain_r = gain * std::min(1.0f, 1.0f + pan);
    v.first_filter = static_cast<std::uint16_t>(out.filters.size());
    // A source that had no filters at its last look-up has none until a filter on its object is
    // made or destroyed, which marks it stale: its filter list is not read.
    if (e.filtered || src->filters_stale_) {
      bool stale = src->filters_stale_;
      for (const auto& r : src->filters_) stale = stale || !r;
      if (stale) {
        src->filters_.clear();
        src->designed_.clear();
        for (AudioFilter* f : src->object().get_components<AudioFilter>()) src->filters_.emplace_back(f);
        src->designed_.resize(src->filters_.size());
        src->filters_stale_ = false;
        e.filtered = !src->filters_.empty();
      }
      for (std::size_t i = 0; i < src->filters_.size(); ++i) {
        AudioFilter* f = src->filters_[i].get();
        if (v.filter_count >= AudioFilter::kMaxPerSource) break;
        if (!f->enabled()) continue;
        // The design is a pure function of these three; a NaN cutoff never compares equal and so
        // is designed (as the identity) every time.
        AudioSource::DesignedFilter& d = src->designed_[i];
        const bool high = f->high_pass();
        if (!(d.designed && d.cutoff_hz == f->cutoff_hz && d.resonance_q == f->resonance_q && d.high_pass == high)) {
          d.coeffs = high ? design_high_pass(f->cutoff_hz, f->resonance_q, kSampleRate)
                          : design_low_pass(f->cutoff_hz, f->resonance_q, kSampleRate);
          d.cutoff_hz = f->cutoff_hz;
          d.resonance_q = f->resonance_q;
          d.high_pass = high;
          d.designed = true;
        }
        out.filters.push_back(d.coeffs);
        ++v.filter_count;
      }
    }
    if (clip_count < out.clips.size()) {
      if (out.clips[clip_count] != src->clip_) out.clips[clip_count] = src->clip_;
    } else {
      out.clips.push_back(src->clip_);
    }
    ++clip_count;
  }
  playing_.resize(kept);
  out.clips.resize(clip_count);
  // The sources are kept in registration order, which is id order unless one was re-enabled:
  // usually there is nothing to sort.
  auto by_id = [](const VoiceParams& a, const VoiceParams& b) { return a.id < b.id; };
  if (!std::is_sorted(out.voices.begin(), out.voices.end(), by_id))
    std::sort(out.voices.begin(), out.voices.end(), by_id);
}

// --- render thread -----------------------------------------------------------------------------

void AudioMixer::take_snapshot() {
  int idx;
  {
    std::lock_guard<std::mutex> lock(handoff_);
    if (published_ >= 0) reading_ = published_;
    idx = reading_;
  }
  if (idx < 0) return;
  const Snapshot& s = buffers_[idx];
  current_ = &s;
  if (s.serial == render_serial_) return;
  if (render_serial_ == 0) render_master_ = s.master;  // the very first block does not fade in
  render_serial_ = s.serial;
  // Both lists are sorted by id: carry over the voices that go on, start the new ones.
  voices_spare_.clear();
  std::size_t j = 0;
  for (const VoiceParams& p : s.voices) {
    while (j < voices_.size() && voices_[j].id < p.id) ++j;
    // Without a device this runs on the main thread, which may make a clip's samples.
    const float* samples = p.samples ? p.samples : (device_ == 0 && p.clip ? p.clip->data() : nullptr);
    if (j < voices_.size() && voices_[j].id == p.id && voices_[j].generation == p.generation &&
        voices_[j].clip == p.clip) {
      voices_spare_.push_back(voices_[j]);
      if (!voices_spare_.back().samples) voices_spare_.back().samples = samples;
      continue;
    }
    Voice v;
    v.id = p.id;
    v.generation = p.generation;
    v.clip = p.clip;
    v.samples = samples;
    v.pos = p.head;
    v.gain_l = p.gain_l;
    v.gain_r = p.gain_r;
    voices_spare_.push_back(v);
  }
  voices_.swap(voices_spare_);
}

void AudioMixer::render(float* out, int frames) {
  if (!out || frames <= 0) return;
  take_snapshot();
  int done = 0;
  while (done < frames) {
    const int n = std::min(kBlock, frames - done);
    render_block(out + 2 * done, n);
    done += n;
  }
}

void AudioMixer::render_block(float* o, int n) {
  std::fill(o, o + 2 * n, 0.0f);
  const Snapshot* s = current_;
  if (!s || s->paused) return;
  float* x = scratch_.data();
  const float inv_n = 1.0f / static_cast<float>(n);
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    Voice& v = voices_[i];
    const VoiceParams& p = s->voices[i];
    if (v.ended || !(p.step > 0.0) || p.length <= 0) {
      v.gain_l = p.gain_l;
      v.gain_r = p.gain_r;
      continue;
    }
    if (v.gain_l == 0.0f && v.gain_r == 0.0f && p.gain_l == 0.0f && p.gain_r == 0.0f) {
      // Inaudible: move the play head without producing samples.
      v.pos += p.step * n;
      if (v.pos >= static_cast<double>(p.length)) {
        if (p.loop) v.pos = std::fmod(v.pos, static_cast<double>(p.length));
        else v.ended = true;
      }
      continue;
    }
    if (!v.samples) {  // not made yet (a device opened after it was published): silent this time
      v.pos = std::fmod(v.pos + p.step * n, static_cast<double>(p.length));
      continue;
    }
    if (!generate(v.samples, p.length, p.loop, v.pos, p.step, x, n)) v.ended = true;
    for (int f = 0; f < p.filter_count; ++f) {
      const BiquadCoeffs& c = s->filters[p.first_filter + static_cast<std::size_t>(f)];
      if (!c.identity()) biquad_run(c, v.state[f], x, n);
    }
    float gl = v.gain_l, gr = v.gain_r;
    const float dl = (p.gain_l - gl) * inv_n, dr = (p.gain_r - gr) * inv_n;
    for (int k = 0; k < n; ++k) {
      gl += dl;
      gr += dr;
      o[2 * k] += x[k] * gl;
      o[2 * k + 1] += x[k] * gr;
    }
    v.gain_l = p.gain_l;
    v.gain_r = p.gain_r;
  }
  // The master bus: the listener's volume, then a limiter. Below kLimitFrom the mix passes as it
  // is; above it, a peak envelope (instant attack, kLimitRelease seconds to fall by e) sets a gain
  // that bends the level softly towards kLimitCeiling, which it never reaches: however many loud
  // sources play at once, no sample reaches full scale. Both channels share the gain.
  float gm = render_master_;
  const float dm = (s->master - gm) * inv_n;
  const float release = std::exp(-1.0f / (kLimitRelease * static_cast<float>(kSampleRate)));
  float env = limiter_env_;
  for (int k = 0; k < n; ++k) {
    gm += dm;
    float l = o[2 * k] * gm, r = o[2 * k + 1] * gm;
    if (!(l == l) || std::isinf(l)) l = 0.0f;  // NaN, inf
    if (!(r == r) || std::isinf(r)) r = 0.0f;
    env = std::max(std::max(std::fabs(l), std::fabs(r)), env * release);
    if (env > kLimitFrom) {
      const float span = kLimitCeiling - kLimitFrom;
      const float bent = kLimitFrom + span * (1.0f - std::exp(-(env - kLimitFrom) / span));
      const float g = bent / env;
      l *= g;
      r *= g;
    }
    o[2 * k] = clamp(l, -1.0f, 1.0f);
    o[2 * k + 1] = clamp(r, -1.0f, 1.0f);
  }
  limiter_env_ = env;
  render_master_ = s->master;
}

// --- recording -------------------------------------------------------------------------------

bool AudioMixer::start_recording(const std::string& path) {
  if (device_open()) {
    log_error("Audio: recording needs the headless mixer; close the output device first.");
    return false;
  }
  stop_recording();
  auto w = std::make_unique<WavWriter>();
  if (!w->open(path, kSampleRate, 2)) {
    log_error("Audio: cannot write the recording to " + path);
    return false;
  }
  recorder_ = std::move(w);
  record_buffer_.assign(2 * kRecordChunk, 0.0f);
  record_stats_ = RecordStats{};
  record_carry_ = 0.0;
  return true;
}

void AudioMixer::stop_recording() {
  if (!recorder_) return;
  recorder_->close();
  recorder_.reset();
}

// --- free functions --------------------------------------------------------------------------

void set_listener_volume(float volume) {
  Engine::current().service<AudioMixer>().set_listener_volume(volume);
}
float listener_volume() { return Engine::current().service<AudioMixer>().listener_volume(); }

}  // namespace engine
