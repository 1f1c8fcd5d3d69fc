/*
 * Turns level files into scene objects in three stages. Level::read and Level::parse hand the main
 * file to load_file, which follows includes depth first and collects the JSON documents, included
 * ones ahead of the file that names them. If those are well formed, check builds the material
 * table, runs each entry's registered reader and then resolves references and parent chains.
 * Problems pile up in errors_, and an empty list is what allows build to run the steps the readers
 * returned. Build carries the state those steps share, and object() has answers only after a
 * successful build.
 */
#include "engine/level/level.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "engine/render/material.h"

namespace engine::level {

namespace fs = std::filesystem;

// --- registry -----------------------------------------------------------------------------------

Registry& Registry::global() {
  // Constructed on the first call, so code that registers types during static initialisation gets
  // a live registry whatever order the source files are initialised in.
  static Registry r;
  return r;
}

bool Registry::add(const std::string& type, Reader reader) {
  if (type.empty() || !reader) {
    log_error("Level entry type \"" + type + "\" registered without a name or a reader.");
    return false;
  }
  // emplace does not overwrite: on a duplicate name the reader registered first stays in force and
  // the new one is dropped.
  if (!readers_.emplace(type, std::move(reader)).second) {
    log_error("Level entry type \"" + type + "\" is registered twice.");
    return false;
  }
  return true;
}

// The pointer stays valid while further types are added, because a std::map does not move its
// elements.
const Reader* Registry::find(const std::string& type) const {
  auto it = readers_.find(type);
  return it == readers_.end() ? nullptr : &it->second;
}

// The names come out sorted, as the map keeps its keys in order, not in the order of registration.
std::vector<std::string> Registry::types() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : readers_) out.push_back(k);
  return out;
}

// --- materials ----------------------------------------------------------------------------------

std::shared_ptr<Material> Materials::find(const std::string& name) const {
  auto it = table_.find(name);
  return it == table_.end() ? nullptr : it->second;
}

std::vector<std::string> Materials::names() const {
  std::vector<std::string> out;
  for (const auto& [k, v] : table_) out.push_back(k);
  return out;
}

// Never returns null: after a problem the material still comes back with its name and whatever
// could be read. The problems carry no file or material name, so the caller has to put those in
// front, as Level::check does.
std::shared_ptr<Material> read_material(const std::string& name, const nlohmann::json& j,
                                        std::vector<std::string>& problems) {
  auto m = std::make_shared<Material>();
  m->name = name;
  if (!j.is_object()) {
    problems.push_back("must be an object");
    return m;
  }
  // The entry reader checks the fields; its "type" is not needed here.
  nlohmann::json body = j;
  body["type"] = "material";
  // There is no materials table to pass, as the table is still being filled at this point. The
  // empty file name and index 0 do no harm because where() is not used for this entry.
  Entry e(body, "", 0, nullptr);
  m->color = e.colour("colour");
  // A string that matches none of the four comparisons below ends as Lit, which covers both "lit"
  // and an absent key.
  const std::string look = e.choice("look", {"lit", "unlit", "glass", "emissive", "facade"}, "lit");
  m->look = look == "unlit" ? MaterialLook::Unlit
            : look == "facade" ? MaterialLook::Facade
            : look == "glass" ? MaterialLook::Glass
            : look == "emissive" ? MaterialLook::Emissive
                                 : MaterialLook::Lit;
  // The colour getter yields four components, but emission has three, so the alpha is dropped.
  // Without the key the material emits black, that is, nothing.
  const Vec4 em = e.colour("emission", {0, 0, 0, 1});
  m->emission = {em.x, em.y, em.z};
  m->metallic = static_cast<float>(e.number("metallic", 0, 1, m->metallic));
  m->smoothness = static_cast<float>(e.number("smoothness", 0, 1, m->smoothness));
  e.check_unknown_fields();
  for (const std::string& p : e.problems()) problems.push_back(p);
  return m;
}

// --- build --------------------------------------------------------------------------------------

SceneObject* Build::object(const std::string& id) const {
  auto it = objects_.find(id);
  return it == objects_.end() ? nullptr : it->second;
}

// Walks from the object up to the root, looking each one up in inactive_. The answer is already
// right while the object's own step runs, because Level::build records an inactive entry before
// running its step and makes parents before their children.
bool Build::stays_active(const SceneObject& o) const {
  for (const Node* n = &o.node(); n; n = n->parent())
    if (std::find(inactive_.begin(), inactive_.end(), &n->object()) != inactive_.end()) return false;
  return true;
}

// --- reading ------------------------------------------------------------------------------------

namespace {

// An empty file counts as read and gives an empty string, so it is the JSON parser that then
// reports it.
bool read_text_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// "levels/NAME.json" for a file of the content folder; for one elsewhere (a test's), its name
// relative to the folder of the level file that was asked for, so messages do not depend on where
// the tree is.
std::string display_name(const fs::path& p, const fs::path& main_dir) {
  std::error_code ec;
  // The closing "/" makes the prefix test stop at a folder boundary: a file in "/a/content2" does
  // not count as being inside "/a/content". weakly_canonical accepts paths that do not exist, and
  // with an error code it reports failure without throwing.
  const std::string c = fs::weakly_canonical(fs::path(content_dir()), ec).string() + "/";
  const std::string f = fs::weakly_canonical(p, ec).string();
  // If the folder could not be resolved, c is just "/" and would match every absolute path, hence
  // the size test. With the folder "/a/content", the file "/a/content/levels/x.json" is shown as
  // "levels/x.json".
  if (c.size() > 1 && f.rfind(c, 0) == 0) return f.substr(c.size());
  const std::string m = fs::weakly_canonical(main_dir, ec).string() + "/";
  if (m.size() > 1 && f.rfind(m, 0) == 0) return f.substr(m.size());
  return p.string();
}

}  // namespace

Level Level::read(const std::string& file, const Registry& types) {
  Level l;
  fs::path p(file);
  if (p.is_relative()) p = fs::path(content_dir()) / "levels" / p;
  l.file_ = display_name(p, p.parent_path());
  std::vector<std::string> stack;
  std::vector<nlohmann::json> files;
  std::vector<std::string> names;
  // A structural problem in any file, included ones too, makes load_file return false, and then no
  // entry or material is looked at. The errors so far are the whole report.
  if (l.load_file(p.string(), l.file_, nullptr, stack, files, names)) l.check(types, files, names);
  return l;
}

Level Level::parse(const std::string& file, const std::string& text, const Registry& types) {
  Level l;
  l.file_ = file;
  std::vector<std::string> stack;
  std::vector<nlohmann::json> files;
  std::vector<std::string> names;
  if (l.load_file(file, file, &text, stack, files, names)) l.check(types, files, names);
  return l;
}

// Reads one file and, first, its includes (depth first). False when nothing more can be checked.
bool Level::load_file(const std::string& path, const std::string& display, const std::string* text,
                      std::vector<std::string>& stack, std::vector<nlohmann::json>& files,
                      std::vector<std::string>& names) {
  std::string source;
  if (text) source = *text;
  else if (!read_text_file(path, source)) {
    add_error(display + ": cannot be read");
    return false;
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(source, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
  } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number too big (406)
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..." without the prefix.
    if (auto k = what.find("] "); k != std::string::npos) what = what.substr(k + 2);
    add_error(display + ": " + what);
    return false;
  }
  if (!j.is_object()) {
    add_error(display + ": the level must be a JSON object");
    return false;
  }
  // From here on a problem clears this flag instead of returning, so one run reports all the
  // structural faults of the file and still visits its includes.
  bool good = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    static const std::set<std::string> known{"format", "name", "include", "materials", "entries"};
    if (!known.count(it.key()) && (it.key().empty() || it.key()[0] != '_')) {
      add_error(display + ": unknown field \"" + it.key() + "\"");
      good = false;
    }
  }
  // The type is tested before get<int>, which would throw on a text. A 1.0 is refused too, since
  // it is not stored as an integer.
  if (!j.contains("format") || !j["format"].is_number_integer() || j["format"].get<int>() != 1) {
    add_error(display + ": \"format\" must be 1");
    good = false;
  }
  if (j.contains("name") && !j["name"].is_string()) {
    add_error(display + ": \"name\" must be a text");
    good = false;
  }
  if (j.contains("materials") && !j["materials"].is_object()) {
    add_error(display + ": \"materials\" must be an object of named materials");
    good = false;
  }
  if (!j.contains("entries") || !j["entries"].is_array()) {
    add_error(display + ": \"entries\" must be a list");
    good = false;
  }
  // The stack holds the chain of files now being read, outermost first. The returns above come
  // before this push, so they leave it balanced.
  stack.push_back(path);
  if (j.contains("include")) {
    const auto& inc = j["include"];
    if (!inc.is_array()) {
      add_error(display + ": \"include\" must be a list of file names");
      good = false;
    } else {
      for (const auto& i : inc) {
        if (!i.is_string() || i.get<std::string>().empty()) {
          add_error(display + ": \"include\" must be a list of file names");
          good = false;
          continue;
        }
        const fs::path rel(i.get<std::string>());
        bool escapes = rel.is_absolute();
        for (const auto& part : rel)
          if (part == "..") escapes = true;
        if (escapes || rel.extension() != ".json") {
          add_error(display + ": include \"" + rel.string() +
                    "\" must be a .json file beside it or below it (no absolute path, no \"..\")");
          good = false;
          continue;
        }
        // Resolved against the including file, not the main one: "city/a.json" including "b.json"
        // means "city/b.json".
        const fs::path inc_path = fs::path(path).parent_path() / rel;
        const fs::path inc_display = fs::path(display).parent_path() / rel;
        // Only files still in progress are on the stack, so this catches A including B including A
        // and ends the recursion. A file that is merely included twice is handled by the next
        // test.
        if (std::find(stack.begin(), stack.end(), inc_path.string()) != stack.end()) {
          add_error(display + ": include \"" + rel.string() + "\" includes itself (a circle of includes)");
          good = false;
          continue;
        }
        // When B and C both include D, D is read for B and skipped for C. Reading it again would
        // report each of its ids as used twice.
        if (std::find(names.begin(), names.end(), inc_display.string()) != names.end()) continue;  // read once
        if (!load_file(inc_path.string(), inc_display.string(), nullptr, stack, files, names)) good = false;
      }
    }
  }
  stack.pop_back();
  // The stack is empty again only for the outermost file, so the name of an included file never
  // becomes the level's name.
  if (name_.empty() && stack.empty() && j.contains("name") && j["name"].is_string()) name_ = j["name"];
  // files and names grow together, and check relies on the same index meaning the same file in
  // both. Pushing after the includes is what puts them first. j is moved from here, so nothing may
  // read it afterwards.
  files.push_back(std::move(j));
  names.push_back(display);
  return good;
}

void Level::check(const Registry& types, std::vector<nlohmann::json>& files, const std::vector<std::string>& names) {
  // Materials first: entries name them.
  std::map<std::string, std::string> material_file;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!files[f].contains("materials") || !files[f]["materials"].is_object()) continue;
    for (auto it = files[f]["materials"].begin(); it != files[f]["materials"].end(); ++it) {
      // The definition met first is kept, and the message for the later one names the file that
      // holds it.
      if (auto seen = material_file.find(it.key()); seen != material_file.end()) {
        add_error(names[f] + ": material \"" + it.key() + "\" is also defined in " + seen->second);
        continue;
      }
      material_file[it.key()] = names[f];
      std::vector<std::string> problems;
      auto m = read_material(it.key(), it.value(), problems);
      for (const auto& p : problems) add_error(names[f] + ": material \"" + it.key() + "\": " + p);
      // Added even when it has problems, so that entries using this name still find it and the
      // mistake is not reported again at each of them.
      materials_->add(it.key(), std::move(m));
    }
  }
  // Every entry of every file, with its type's reader.
  std::map<std::string, const Entry*> by_id;
  // The key is the whole pair, so equal second parts clash only when the first parts are equal
  // too. The first entry to claim a pair keeps it.
  std::map<std::pair<std::string, std::string>, const Entry*> claimed;
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!files[f].contains("entries") || !files[f]["entries"].is_array()) continue;
    const auto& list = files[f]["entries"];
    for (std::size_t i = 0; i < list.size(); ++i) {
      Item item;
      // The Entry lives on the heap, so the pointers kept in by_id and claimed survive the move of
      // the item into entries_ and the growth of that vector.
      item.entry = std::make_unique<Entry>(list[i], names[f], static_cast<int>(i), materials_.get());
      Entry& e = *item.entry;
      // When the common fields are already wrong the type may be unusable, so the reader is
      // skipped.
      if (e.ok()) {
        if (const Reader* r = types.find(e.type())) item.step = (*r)(e);
        else e.error("unknown entry type \"" + e.type() + "\"");
      }
      // Only after a clean read: a reader that was skipped has touched no fields, and they would
      // then be reported as unknown.
      if (e.ok()) e.check_unknown_fields();
      if (!e.id().empty()) {
        if (auto seen = by_id.find(e.id()); seen != by_id.end())
          e.error("the id \"" + e.id() + "\" is also used by " + seen->second->where());
        else by_id[e.id()] = &e;
      }
      for (const auto& c : e.claims()) {
        if (auto seen = claimed.find(c); seen != claimed.end())
          e.error("the " + c.first + " " + c.second + " is also taken by " + seen->second->where());
        else claimed[c] = &e;
      }
      // Copied once the tests on this entry are done. Later findings must go straight to
      // add_error, because the entry's own list is not looked at again.
      for (const auto& p : e.problems()) add_error(e.where() + ": " + p);
      entries_.push_back(std::move(item));
    }
  }
  // References, once every id is known.
  for (const Item& item : entries_) {
    const Entry& e = *item.entry;
    for (const Reference& r : e.references()) {
      // An id used twice resolves to the first entry that had it.
      auto it = by_id.find(r.id);
      if (it == by_id.end())
        add_error(e.where() + ": \"" + r.field + "\" refers to \"" + r.id + "\", which no entry has as its id");
      else if (!r.type.empty() && it->second->type() != r.type)
        add_error(e.where() + ": \"" + r.field + "\" refers to \"" + r.id + "\", a " + it->second->type() +
                  " entry, not a " + r.type);
    }
    // A parent chain that comes back to this entry can never be built.
    std::set<std::string> seen{e.id()};
    // With a under b and b under a, the walk from a adds b and then fails to add a again. An entry
    // that only hangs below such a circle is reported as well, since its walk runs into the same
    // repeat.
    for (const Entry* p = &e; !p->parent().empty();) {
      auto it = by_id.find(p->parent());
      if (it == by_id.end()) break;
      if (!seen.insert(it->second->id()).second) {
        add_error(e.where() + ": \"parent\" makes a circle of parents");
        break;
      }
      p = it->second;
    }
  }
}

// --- building -----------------------------------------------------------------------------------

bool Level::build(Engine& e) {
  if (!ok()) return false;
  Engine::BuildScope scope(e);
  Build b(e, file_);
  std::map<std::string, const Item*> by_id;
  for (const Item& item : entries_)
    if (!item.entry->id().empty()) by_id[item.entry->id()] = &item;
  std::set<const Item*> done;
  std::vector<SceneObject*> inactive;
  // Parents before children; the check above refused circles.
  std::function<SceneObject*(const Item&)> make = [&](const Item& item) -> SceneObject* {
    const Entry& en = *item.entry;
    // Reached when the item was already made as the parent of an earlier one. An entry without an
    // id cannot be a parent, so its nullptr goes only to the loop below, which ignores the result.
    if (done.count(&item)) return en.id().empty() ? nullptr : b.object(en.id());
    done.insert(&item);
    SceneObject* parent = nullptr;
    // A child may be listed before its parent: the parent is made here first, and the loop below
    // finds it done when it gets there.
    if (!en.parent().empty()) parent = make(*by_id.at(en.parent()));
    SceneObject& o = e.create_object(en.name(), parent);
    if (!en.tag().empty()) o.set_tag(en.tag());
    // Stored before the step runs, as is the inactive mark below, so the step can look up its own
    // object and ask stays_active about it.
    if (!en.id().empty()) b.objects_[en.id()] = &o;
    if (!en.active()) inactive.push_back(&o), b.inactive_.push_back(&o);
    if (item.step) item.step(b, o);
    return &o;
  };
  for (const Item& item : entries_) make(item);
  for (std::size_t i = 0; i < b.links_.size(); ++i) b.links_[i](b);  // a link step may add another
  // Shared states finish in the order of their first use. A finish() may fetch a state that
  // already exists, but must not create a new one, because that would grow order_ during this
  // loop.
  for (const auto& key : b.order_) b.shared_.at(key)->finish(b);
  // Deactivation comes last, so the build steps, link steps and finish() calls work on objects
  // that this build has not yet switched off.
  for (SceneObject* o : inactive) o->set_active(false);
  // Copied because b ends with this function. These are plain pointers, usable only as long as the
  // objects themselves exist.
  built_ = b.objects_;
  return true;
}

// To be called between reading and build: the error it adds makes ok() false, and build then
// refuses.
void Level::require(const std::string& id, const std::string& type) {
  for (const Item& item : entries_)
    if (item.entry->id() == id) {
      if (!type.empty() && item.entry->type() != type)
        add_error(item.entry->where() + ": the scene needs \"" + id + "\" to be a " + type + " entry");
      return;
    }
  // Reading already failed: the entry may be in the part that could not be read.
  if (!errors_.empty()) return;
  add_error(file_ + ": the scene needs an entry with the id \"" + id + "\"" + (type.empty() ? "" : " (" + type + ")"));
}

SceneObject* Level::object(const std::string& id) const {
  auto it = built_.find(id);
  return it == built_.end() ? nullptr : it->second;
}

void Level::refuse(Engine& e) const {
  constexpr std::size_t kShown = 30;
  // With 45 errors this logs the first 30 and then "... and 15 more problems"; with exactly 30
  // that extra line is left out.
  for (std::size_t i = 0; i < errors_.size() && i < kShown; ++i) log_error(errors_[i]);
  if (errors_.size() > kShown) log_error("... and " + std::to_string(errors_.size() - kShown) + " more problems");
  log_error("Level " + file_ + " refused.");
  e.load_scene(0);
}

}  // namespace engine::level
