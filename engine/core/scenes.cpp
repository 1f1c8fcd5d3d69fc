/*
 * Stores scene builders in a map ordered by build index, for lookup by index or name.
 */
#include "engine/core/scenes.h"

namespace engine {

SceneRegistry& SceneRegistry::instance() {
  // Built on the first call, so static initialisers in other files can register in whatever order
  // they run.
  static SceneRegistry registry;
  return registry;
}

void SceneRegistry::add(int index, std::string name, std::function<void(Engine&)> build) {
  // Registering an index again replaces its earlier entry.
  scenes_[index] = SceneEntry{index, std::move(name), std::move(build)};
}

const SceneEntry* SceneRegistry::by_index(int index) const {
  auto it = scenes_.find(index);
  return it == scenes_.end() ? nullptr : &it->second;
}

const SceneEntry* SceneRegistry::by_name(const std::string& name) const {
  // Walks in index order, so the lowest index wins when names repeat.
  for (const auto& [i, e] : scenes_)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace engine
