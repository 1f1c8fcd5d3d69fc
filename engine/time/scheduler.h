#pragma once
// The routine scheduler: holds every suspended routine with what it waits for, and resumes it at
// the point of the frame that its wait names.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/time/routine.h"

namespace engine {

class Behaviour;

class Scheduler {
 public:
  ~Scheduler();

  RoutineHandle start(Behaviour& owner, Routine routine, double now, std::int64_t frame);
  void stop(RoutineHandle h);
  void stop_all(const Behaviour& owner);
  bool running(RoutineHandle h) const;
  std::size_t count() const;

  // Resume points of the frame.
  void resume_timed(double now, std::int64_t frame);  // Seconds, NextFrame, Until
  void resume_physics(double now, std::int64_t frame);
  void resume_end_of_frame(double now, std::int64_t frame);
  void clear();

 private:
  struct Slot {
    std::uint64_t id = 0;
    const Behaviour* owner = nullptr;
    Liveness owner_life;
    Routine::Handle h;
    WaitKind kind = WaitKind::None;
    double resume_at = 0.0;
    std::int64_t after_frame = 0;
    bool dead = false;
  };
  void step(Slot& s, double now, std::int64_t frame);
  void resume_where(WaitKind kind, double now, std::int64_t frame);
  void collect();

  std::vector<std::unique_ptr<Slot>> slots_;
  std::uint64_t next_id_ = 1;
  Slot* running_ = nullptr;  // the routine executing right now, if any
  int depth_ = 0;
};

}  // namespace engine
