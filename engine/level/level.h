#pragma once
// Levels as data: content/levels/NAME.json, read, checked whole, then built.
//
//   {"format": 1, "name": "Open world",
//    "include": ["open_world_city.json"],          // other files of content/levels/, read first
//    "materials": {"asphalt": {"colour": [0.16, 0.17, 0.19]}},
//    "entries": [{"type": "marker", "id": "spawn", "name": "SpawnCar", "position": [43, 0.6, 0]}]}
//
// Each entry type has one reader, registered by the layer that owns the type (the engine's own
// types are in engine/level/standard; the game's layers add theirs). A reader checks the entry's
// fields through Entry's getters and hands back the step that builds it. Every entry of every
// included file is read before anything is built: one problem anywhere (a syntax error, a bad
// include, an unknown type, a missing or mistyped field, a value out of range, NaN or infinity, an
// id used twice, a reference to an id no entry has) refuses the level whole, and nothing of it is
// built. The errors read "<file>: entry <id> (<type>): <what>".
//
// Building: each entry gets one object, named after its "name", tagged with its "tag", under its
// "parent" entry's object (parents are built first) and deactivated at the end when "active" is
// false; its build step fills that object. Link steps (Build::link) run once every entry is
// built; shared build state (Build::shared, e.g. the static geometry merged per chunk) finishes
// after the link steps.
//
// The game's scenes: `Level::read(file)`, then `refuse(engine)` when it is not ok (logs the errors
// and goes back to scene 0, the main menu) or `build(engine)`.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/level/entry.h"

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace engine::level {

class Build;

// What a reader hands back: fills the entry's object. Run only when the whole level is clean.
using BuildStep = std::function<void(Build&, SceneObject& self)>;
// A type's reader: checks the entry (recording problems on it) and returns its build step.
using Reader = std::function<BuildStep(Entry&)>;

class Registry {
 public:
  // The registry the game's scenes read with; layers add their types at start-up.
  static Registry& global();
  // False (and an error logged) when the type name is taken or the reader is empty.
  bool add(const std::string& type, Reader reader);
  const Reader* find(const std::string& type) const;
  std::vector<std::string> types() const;

 private:
  std::map<std::string, Reader> readers_;
};

// The level's named materials, shared by every file of it.
class Materials {
 public:
  std::shared_ptr<Material> find(const std::string& name) const;
  void add(const std::string& name, std::shared_ptr<Material> m) { table_[name] = std::move(m); }
  std::vector<std::string> names() const;

 private:
  std::map<std::string, std::shared_ptr<Material>> table_;
};

// State shared by the build steps of one level build; finish() runs after the link steps.
struct SharedState {
  virtual ~SharedState() = default;
  virtual void finish(Build&) {}
};

class Build {
 public:
  Build(Engine& e, std::string level_file) : engine_(e), file_(std::move(level_file)) {}
  Build(const Build&) = delete;
  Build& operator=(const Build&) = delete;

  Engine& engine() { return engine_; }
  const std::string& file() const { return file_; }
  // The object built for the entry with this id (nullptr: no such id, or not built yet; link
  // steps see every entry's object).
  SceneObject* object(const std::string& id) const;
  // False when this object or one above it is deactivated at the end of the build ("active":
  // false): what is merged into shared geometry could not be hidden with it.
  bool stays_active(const SceneObject& o) const;
  // Runs after every entry's build step, in the order asked for.
  void link(std::function<void(Build&)> step) { links_.push_back(std::move(step)); }
  // One T per build, made on first use; its finish() runs after the link steps.
  template <class T> T& shared() {
    auto it = shared_.find(std::type_index(typeid(T)));
    if (it == shared_.end()) {
      order_.push_back(std::type_index(typeid(T)));
      it = shared_.emplace(std::type_index(typeid(T)), std::make_unique<T>()).first;
    }
    return static_cast<T&>(*it->second);
  }

 private:
  friend class Level;
  Engine& engine_;
  std::string file_;
  std::map<std::string, SceneObject*> objects_;
  std::vector<const SceneObject*> inactive_;
  std::vector<std::function<void(Build&)>> links_;
  std::map<std::type_index, std::unique_ptr<SharedState>> shared_;
  std::vector<std::type_index> order_;
};

class Level {
 public:
  // Reads levels/<file> of the content folder (or `file` itself when it is an absolute path) with
  // its includes, and checks every entry with `types`. Nothing is built.
  static Level read(const std::string& file, const Registry& types = Registry::global());
  // The same from text already in memory (tests); includes are looked for beside `file`.
  static Level parse(const std::string& file, const std::string& text, const Registry& types = Registry::global());

  bool ok() const { return errors_.empty(); }
  // Every problem found, one line each: "<file>: entry <id> (<type>): <what>".
  const std::vector<std::string>& errors() const { return errors_; }
  const std::string& file() const { return file_; }
  const std::string& name() const { return name_; }
  std::size_t entry_count() const { return entries_.size(); }
  const Materials& materials() const { return *materials_; }

  // A scene's own need: refuses the level unless an entry has this id (and this type, when given).
  void require(const std::string& id, const std::string& type = "");
  // Builds every entry into the engine's scene (inside one build scope). False, building nothing,
  // when the level is not ok.
  bool build(Engine& e);
  // After build: the object of the entry with this id, or nullptr.
  SceneObject* object(const std::string& id) const;
  // Logs every error at error level, then "Level <file> refused." and asks for scene 0.
  void refuse(Engine& e) const;

 private:
  struct Item {
    std::unique_ptr<Entry> entry;
    BuildStep step;
  };
  void add_error(const std::string& line) { errors_.push_back(line); }
  bool load_file(const std::string& path, const std::string& display, const std::string* text,
                 std::vector<std::string>& stack, std::vector<nlohmann::json>& files,
                 std::vector<std::string>& names);
  void check(const Registry& types, std::vector<nlohmann::json>& files, const std::vector<std::string>& names);

  std::string file_, name_;
  std::vector<std::string> errors_;
  std::vector<Item> entries_;
  std::shared_ptr<Materials> materials_ = std::make_shared<Materials>();
  std::map<std::string, SceneObject*> built_;
};

// Reads a material definition: {"colour": [r, g, b(, a)], "look": "lit|unlit|glass|emissive|facade",
// "emission": [r, g, b], "metallic": 0..1, "smoothness": 0..1}. Problems go to `problems`.
std::shared_ptr<Material> read_material(const std::string& name, const nlohmann::json& j,
                                        std::vector<std::string>& problems);

}  // namespace engine::level
