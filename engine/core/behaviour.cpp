/*
 * Gives a component coroutines by handing them to the engine's scheduler with the component as
 * their owner. A start by name builds a new routine from the registered factory and then takes the
 * same path as a direct start, so the check for an inactive or dying object covers both.
 */
#include "engine/core/behaviour.h"

#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace engine {

RoutineHandle Behaviour::start_routine(Routine routine) {
  if (!object().active_in_hierarchy() || being_destroyed()) return {};
  Engine& e = object().engine();
  return e.scheduler().start(*this, std::move(routine), e.time().time, e.time().frame_count);
}

RoutineHandle Behaviour::start_routine(const std::string& name, int arg) {
  auto it = named_routines_.find(name);
  if (it == named_routines_.end()) {
    log_error("Coroutine '" + name + "' couldn't be started: no routine of that name on " +
              object().name() + ".");
    return {};
  }
  return start_routine(it->second(arg));
}

void Behaviour::stop_routine(RoutineHandle handle) {
  if (handle) object().engine().scheduler().stop(handle);
}

void Behaviour::stop_all_routines() { object().engine().scheduler().stop_all(*this); }

bool Behaviour::routine_running(RoutineHandle handle) const {
  return handle && object().engine().scheduler().running(handle);
}

void Behaviour::register_routine(const std::string& name, std::function<Routine(int)> factory) {
  // Registering a name again replaces its factory.
  named_routines_[name] = std::move(factory);
}

}  // namespace engine
