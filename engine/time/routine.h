#pragma once
// Routines: timed sequences written as C++20 coroutines and run by the engine on the main thread.
//
//   engine::Routine Blink(float s) {
//     lamp->set_active(true);
//     co_await engine::wait_seconds(s);   // scaled game time: frozen at time scale 0
//     lamp->set_active(false);
//   }
//   start_routine(Blink(0.5f));           // runs up to the first wait at once
//
// A routine belongs to the Behaviour that started it and ends with its object's deactivation or
// destruction, when stopped by its handle, or by stop_all_routines(). Starting the same routine
// twice runs two independent copies.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, PhysicsStep, Until };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double seconds = 0.0;          // for Seconds: how long, from the moment of suspension
    std::function<bool()> until;   // for Until
    Routine get_return_object() {
      return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }  // the game raises no exceptions
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  // Hands the coroutine over to the scheduler.
  Handle release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

namespace detail {
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0.0;
  std::function<bool()> until;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept {
    h.promise().wait = kind;
    h.promise().seconds = seconds;
    h.promise().until = std::move(until);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes at the first frame at which `seconds` of scaled game time have passed.
inline detail::WaitAwaiter wait_seconds(double seconds) { return {WaitKind::Seconds, seconds, {}}; }
// Resumes in the next frame, after on_frame.
inline detail::WaitAwaiter wait_next_frame() { return {WaitKind::NextFrame, 0.0, {}}; }
// Resumes at the end of the current frame, after drawing.
inline detail::WaitAwaiter wait_end_of_frame() { return {WaitKind::EndOfFrame, 0.0, {}}; }
// Resumes after the next physics step.
inline detail::WaitAwaiter wait_physics_step() { return {WaitKind::PhysicsStep, 0.0, {}}; }
// Resumes at the first frame (after on_frame) at which the predicate holds.
inline detail::WaitAwaiter wait_until(std::function<bool()> pred) {
  return {WaitKind::Until, 0.0, std::move(pred)};
}

// Names a started routine so that it can be stopped. Stopping a finished routine does nothing.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

}  // namespace engine
