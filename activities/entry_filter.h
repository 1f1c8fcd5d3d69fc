#pragma once
// EntryFilter: the engine reports a trigger once per collider of the object that enters it (a
// car's body and cabin each enter); a trigger that pays must pay once per pass of the car. The
// filter counts the colliders of each object inside: `enter` is true for the first of them,
// `exit` for the last to leave.

#include <map>

#include "engine/physics/collider.h"

namespace activities {

class EntryFilter {
 public:
  bool enter(engine::Collider& other) { return ++inside_[&other.owner_object()] == 1; }
  bool exit(engine::Collider& other) {
    auto it = inside_.find(&other.owner_object());
    if (it == inside_.end()) return true;
    if (--it->second > 0) return false;
    inside_.erase(it);
    return true;
  }

 private:
  std::map<const engine::SceneObject*, int> inside_;
};

}  // namespace activities
