#pragma once
// Behaviour: a component that runs routines. Routines can also be registered under a name and
// started by that name with an int argument (the dashboard gear lever starts "ChangeGear" so).

#include <functional>
#include <map>
#include <string>

#include "engine/core/component.h"
#include "engine/time/routine.h"

namespace engine {

class Behaviour : public Component {
 public:
  // Runs the routine's first step at once and schedules the rest. On an inactive object nothing
  // runs and the returned handle is empty.
  RoutineHandle start_routine(Routine routine);
  // Starts a routine registered with register_routine; an unknown name logs an error and returns
  // an empty handle.
  RoutineHandle start_routine(const std::string& name, int arg);
  void stop_routine(RoutineHandle handle);
  void stop_all_routines();
  bool routine_running(RoutineHandle handle) const;

 protected:
  void register_routine(const std::string& name, std::function<Routine(int)> factory);

 private:
  std::map<std::string, std::function<Routine(int)>> named_routines_;
};

}  // namespace engine
