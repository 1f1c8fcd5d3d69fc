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

  bool emission_enabled = true;
  bool play_on_awake = true;
  bool looping = true;
  float rate = 20.0f;           // particles per second while emitting
  float lifetime = 0.6f;        // seconds
  float speed = 3.0f;           // metres per second at birth
  float spread = 0.5f;          // 0 a line, 1 a half sphere
  float gravity = 9.81f;        // metres per second squared, downwards
  float size = 0.08f;           // metres
  Vec4 start_color{1, 0.8f, 0.3f, 1};
  Vec4 end_color{1, 0.2f, 0.0f, 0};
  std::size_t max_particles = 200;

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
  std::vector<Particle> particles_;
  float carry_ = 0.0f;
  bool playing_ = false;
  unsigned seed_ = 12345u;
};

class Text3D : public Component {
 public:
  std::string text;
  Vec4 color{0, 0, 0, 1};
  float character_size = 0.1f;  // metres per line height
  enum class Align { Left, Center, Right } alignment = Align::Center;
};

}  // namespace engine
