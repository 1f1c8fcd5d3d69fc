#pragma once
// The scene list. Each scene is a builder registered under a build index (0 main menu and
// showroom, 1 open world, 2 online world) and a name; sandbox scenes such as the test track
// register a name and an index of their own above the game's.

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

class Engine;

struct SceneEntry {
  int index = -1;
  std::string name;
  std::function<void(Engine&)> build;
};

class SceneRegistry {
 public:
  static SceneRegistry& instance();
  void add(int index, std::string name, std::function<void(Engine&)> build);
  const SceneEntry* by_index(int index) const;
  const SceneEntry* by_name(const std::string& name) const;
  const std::map<int, SceneEntry>& all() const { return scenes_; }

 private:
  std::map<int, SceneEntry> scenes_;
};

// Registers a scene at static-initialisation time:
//   static engine::SceneRegistration reg{1, "open-world", &build_open_world};
struct SceneRegistration {
  SceneRegistration(int index, std::string name, std::function<void(Engine&)> build) {
    SceneRegistry::instance().add(index, std::move(name), std::move(build));
  }
};

}  // namespace engine
