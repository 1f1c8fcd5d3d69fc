/*
 * Ages, moves and expires CPU particles each frame, then adds new ones through spawn_one(), which
 * emit() also uses, so max_particles caps both ways in.
 */
#include "engine/render/particles.h"

#include "engine/core/node.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"

namespace engine {

void ParticleSystem::spawn_one() {
  if (particles_.size() >= max_particles) return;
  auto rnd = [this] {
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<float>((seed_ >> 8) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
  };
  Vec3 dir = node().up() + spread * Vec3{rnd(), rnd() * 0.5f, rnd()};
  if (glm::length(dir) < 1e-4f) dir = kUp;
  // rnd() lies in -1 to 1, so the factor runs from 0.5 to 1: a lifetime of 0.6 gives 0.3 to 0.6
  // seconds.
  particles_.push_back({node().position(), glm::normalize(dir) * speed, 0.0f, lifetime * (0.75f + 0.25f * rnd())});
}

void ParticleSystem::play() {
  playing_ = true;
  object().wake_frames();
}

void ParticleSystem::emit(int n) {
  for (int i = 0; i < n; ++i) spawn_one();
  if (resting() && !particles_.empty()) wake_frames();
}

void ParticleSystem::on_frame() {
  const float dt = Time::delta_time();
  for (auto& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (playing_ && emission_enabled) {
    carry_ += rate * dt;
    // The fraction carries over: 20 per second over 0.125 s makes 2.5, so two spawn and 0.5 waits.
    while (carry_ >= 1.0f) {
      spawn_one();
      carry_ -= 1.0f;
    }
  }
  // Stopped with nothing left to move: nothing changes until play() or emit().
  if (!playing_ && particles_.empty()) rest_frames();
}

}  // namespace engine
