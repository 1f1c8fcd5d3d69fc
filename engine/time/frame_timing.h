#pragma once
// FrameTiming: how long the physics part of a frame took on the wall clock, from the start of the
// frame's first physics step to the start of its frame callbacks (on_frame). That span holds the
// steps with their callbacks, the physics world's work and the routines after each step, and the
// little that runs between: starts, input and work posted from platform threads. It is what the
// benchmark's physics share and the telemetry overlay's physics plot show.
//
//   auto& t = Engine::current().frame_timing();
//   t.watch();                    // in on_enable; measured from the next frame on
//   ... t.physics_seconds() ...   // in on_frame and later in the frame: this frame's part
//   t.unwatch();                  // in on_disable
//
// The clock is read only while someone watches, so a frame nobody looks at pays a test of a
// counter. A frame without a physics step (time scale 0, a short frame) has a physics part of 0.

#include <chrono>

namespace engine {

class FrameTiming {
 public:
  using Clock = double (*)();  // seconds, monotonic
  static double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }

  explicit FrameTiming(Clock clock = &steady_seconds) : clock_(clock) {}

  // Users count: each watch() is matched by one unwatch(). unwatch() without a watch does nothing.
  void watch() { ++watchers_; }
  void unwatch() {
    if (watchers_ > 0) --watchers_;
  }
  bool watched() const { return watchers_ > 0; }

  // The physics part of the current frame from its frame callbacks on (before them, and while
  // nobody watches, of the last frame measured), seconds.
  double physics_seconds() const { return physics_seconds_; }

  // --- the engine's frame calls these ---
  void frame_begins() { stepped_ = false; }
  void step_begins() {
    if (stepped_ || watchers_ == 0) return;
    stepped_ = true;
    started_ = clock_();
  }
  void callbacks_begin() {
    if (watchers_ == 0) return;
    physics_seconds_ = stepped_ ? clock_() - started_ : 0.0;
  }

 private:
  Clock clock_;
  int watchers_ = 0;
  bool stepped_ = false;
  double started_ = 0.0, physics_seconds_ = 0.0;
};

}  // namespace engine
