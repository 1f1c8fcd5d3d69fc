#pragma once
// ParticleSystem: simple CPU particles (sparks, smoke, flames). Emission can be switched on and
// off while already living particles finish; play() starts emitting, stop() stops. A stopped
// system with no particles left rests (no frame calls) until play() or emit() wakes its object:
// a car's idle sparks cost a frame nothing.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class ParticleSystem : public Component {
 public:
  struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
  };

  // What a frame reads of a system, its particles' array aside, fills the cache line that starts
  // here (with the private fields beside them); the looks below are read when drawing.
  alignas(64) bool emission_enabled = true;

 private:
  bool playing_ = false;

 public:
  float rate = 20.0f;           // particles per second while emitting
  float gravity = 9.81f;        // metres per second squared, downwards

 private:
  float carry_ = 0.0f;
  std::vector<Particle> particles_;

 public:
  float lifetime = 0.6f;        // seconds
  float speed = 3.0f;           // metres per second at birth
  float spread = 0.5f;          // 0 a line, 1 a half sphere

 private:
  unsigned seed_ = 12345u;

 public:
  std::size_t max_particles = 200;
  bool play_on_awake = true;
  bool looping = true;
  float size = 0.08f;           // metres
  Vec4 start_color{1, 0.8f, 0.3f, 1};
  Vec4 end_color{1, 0.2f, 0.0f, 0};

  // Also wakes whatever rests on the object (a one-shot timer watching this system).
  void play();
  void stop() { playing_ = false; }
  bool playing() const { return playing_; }
  // Emits n particles at once (a burst), whatever the emission switch says.
  void emit(int n);
  void clear() { particles_.clear(); }
  const std::vector<Particle>& particles() const { return particles_; }
  std::size_t alive_count() const { return particles_.size(); }

  void on_create() override {
    if (play_on_awake) playing_ = true;
  }
  void on_frame() override;

 private:
  void spawn_one();
};

class Text3D : public Component {
 public:
  std::string text;
  Vec4 color{0, 0, 0, 1};
  float character_size = 0.1f;  // metres per line height
  enum class Align { Left, Center, Right } alignment = Align::Center;
};

}  // namespace engine
