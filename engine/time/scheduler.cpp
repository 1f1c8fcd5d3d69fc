/*
 * Runs routines as slots in a list: start() takes over the coroutine and steps it to its first
 * wait, then the resume passes step those whose wait has come due. step() copies the wait from the
 * promise into the slot after each suspension. Running code may start or stop routines, so dead
 * slots stay listed while depth_ is above zero and collect() removes them once the outermost call
 * is done.
 */
#include "engine/time/scheduler.h"

#include <algorithm>

#include "engine/core/behaviour.h"

namespace engine {

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
  for (auto& s : slots_)
    if (s->h && s != nullptr && s.get() != running_) {
      s->h.destroy();
      s->h = {};
    }
  slots_.clear();
}

RoutineHandle Scheduler::start(Behaviour& owner, Routine routine, double now, std::int64_t frame) {
  if (!routine.valid()) return {};
  auto slot = std::make_unique<Slot>();
  slot->id = next_id_++;
  slot->owner = &owner;
  slot->owner_life = owner.liveness();
  slot->h = routine.release();
  // The slot has its own heap block, so raw holds even if the first step starts more routines and
  // slots_ grows.
  Slot* raw = slot.get();
  slots_.push_back(std::move(slot));
  const RoutineHandle handle{raw->id};
  step(*raw, now, frame);  // the first step runs at once
  if (depth_ == 0) collect();
  return handle;
}

void Scheduler::step(Slot& s, double now, std::int64_t frame) {
  if (s.dead || !s.h) return;
  // A routine may start another from its own body, so the outer one is kept and put back
  // afterwards.
  Slot* outer = running_;
  running_ = &s;
  ++depth_;
  s.h.resume();
  --depth_;
  running_ = outer;
  if (s.dead || s.h.done()) {
    // Stopped from inside itself, or finished.
    if (s.h) s.h.destroy();
    s.h = {};
    s.dead = true;
    return;
  }
  auto& p = s.h.promise();
  s.kind = p.wait;
  // Waiting 0.5 at time 10.0 gives 10.5.
  s.resume_at = now + p.seconds;
  s.after_frame = frame;
}

void Scheduler::stop(RoutineHandle h) {
  for (auto& s : slots_)
    if (s->id == h.id && !s->dead) {
      s->dead = true;
      // A coroutine cannot be destroyed while it executes: the one in running_ is just marked, and
      // step() destroys it on return.
      if (s.get() != running_ && s->h) {
        s->h.destroy();
        s->h = {};
      }
    }
}

void Scheduler::stop_all(const Behaviour& owner) {
  for (auto& s : slots_)
    if (s->owner == &owner && !s->dead) {
      s->dead = true;
      if (s.get() != running_ && s->h) {
        s->h.destroy();
        s->h = {};
      }
    }
}

bool Scheduler::running(RoutineHandle h) const {
  for (const auto& s : slots_)
    if (s->id == h.id) return !s->dead;
  return false;
}

std::size_t Scheduler::count() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->dead; }));
}

void Scheduler::resume_where(WaitKind kind, double now, std::int64_t frame) {
  // Routines started while this pass runs are appended and looked at only by later passes:
  // iterate over the count taken at the start.
  ++depth_;
  const std::size_t n = slots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Slot& s = *slots_[i];
    if (s.dead) continue;
    if (!s.owner_life.alive()) {
      stop(RoutineHandle{s.id});
      continue;
    }
    bool due = false;
    switch (kind) {
      case WaitKind::Seconds:  // the timed pass looks at all three timed kinds
        // The margin absorbs rounding in summed times. The frame tests make a wait begun in frame
        // 7 come due in frame 8 at the earliest.
        due = (s.kind == WaitKind::Seconds && now >= s.resume_at - 1e-9) ||
              (s.kind == WaitKind::NextFrame && frame > s.after_frame) ||
              (s.kind == WaitKind::Until && frame > s.after_frame && s.h.promise().until &&
               s.h.promise().until());
        break;
      case WaitKind::PhysicsStep:
      case WaitKind::EndOfFrame:
        due = s.kind == kind;
        break;
      default:
        break;
    }
    if (due) step(s, now, frame);
  }
  --depth_;
  if (depth_ == 0) collect();
}

void Scheduler::resume_timed(double now, std::int64_t frame) { resume_where(WaitKind::Seconds, now, frame); }
void Scheduler::resume_physics(double now, std::int64_t frame) { resume_where(WaitKind::PhysicsStep, now, frame); }
void Scheduler::resume_end_of_frame(double now, std::int64_t frame) { resume_where(WaitKind::EndOfFrame, now, frame); }

void Scheduler::collect() {
  // A dead slot that still holds its handle stays until step() has destroyed the coroutine.
  slots_.erase(std::remove_if(slots_.begin(), slots_.end(),
                              [](const auto& s) { return s->dead && !s->h; }),
               slots_.end());
}

}  // namespace engine
