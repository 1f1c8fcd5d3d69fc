#pragma once
// Entry: one entry of a level file as its type's reader sees it. Every getter checks what it reads
// and records what is wrong (a missing field, a wrong JSON type, a value out of range, NaN or
// infinity) in the entry's problems, returning a harmless fallback so that the reader goes on and
// reports every problem at once. A field that no getter reads is reported as unknown, so a typo
// ("postion") does not pass silently. Keys starting with "_" are comments.
//
// Required fields: the getters without a fallback. Optional fields: the ones with a fallback (used
// when the key is absent; a present key of the wrong kind is still an error).
//
// Units: metres, degrees, seconds; colours are [r, g, b] or [r, g, b, a] in 0..1.

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"

namespace engine {
struct Material;
}

namespace engine::level {

class Materials;

// A reference to another entry's id, checked once every entry is read.
struct Reference {
  std::string field;
  std::string id;
  std::string type;  // the type the target must have; empty: any
};

class Entry {
 public:
  Entry(const nlohmann::json& json, std::string file, int index, const Materials* materials);

  // Common fields, read by the loader: "type", "id" (unique in the level with its includes),
  // "name" (the objects' name; defaults to the id, else the type), "tag", "parent" (the id of the
  // entry whose object holds this one's) and "active" (default true).
  const std::string& type() const { return type_; }
  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& tag() const { return tag_; }
  const std::string& parent() const { return parent_; }
  bool active() const { return active_; }
  const std::string& file() const { return file_; }
  int index() const { return index_; }  // 0-based place in its file's "entries"
  // "<file>: entry <id> (<type>)", or "entry #<index>" when it has no id.
  std::string where() const;
  const nlohmann::json& json() const { return json_; }

  bool has(const char* key) const;

  double number(const char* key, double lo, double hi);
  double number(const char* key, double lo, double hi, double fallback);
  int integer(const char* key, int lo, int hi);
  int integer(const char* key, int lo, int hi, int fallback);
  bool flag(const char* key);
  bool flag(const char* key, bool fallback);
  std::string text(const char* key);
  std::string text(const char* key, const std::string& fallback);
  // A text that must be one of `options`.
  std::string choice(const char* key, const std::vector<std::string>& options, const std::string& fallback);
  // [x, y, z], each within -limit..limit.
  Vec3 vec3(const char* key, float limit = kPositionLimit);
  Vec3 vec3(const char* key, Vec3 fallback, float limit = kPositionLimit);
  // [x, y]: a point seen from above is [x, z].
  Vec2 vec2(const char* key, float limit = kPositionLimit);
  Vec2 vec2(const char* key, Vec2 fallback, float limit = kPositionLimit);
  Vec4 colour(const char* key);
  Vec4 colour(const char* key, Vec4 fallback);
  // A list of at least `min_count` points, each [x, z] (y = 0) or [x, y, z].
  std::vector<Vec3> points(const char* key, std::size_t min_count);
  // The name of a material of the level's "materials" table.
  std::shared_ptr<Material> material(const char* key);
  // The id of another entry (of type `type` when given). Optional with a fallback of "".
  std::string ref(const char* key, const std::string& type = "");
  std::string ref(const char* key, const std::string& type, const std::string& fallback);
  std::vector<std::string> refs(const char* key, const std::string& type, std::size_t min_count);

  // Records a problem of this entry ("what" says which field and what is wrong).
  void error(const std::string& what);
  bool ok() const { return problems_.empty(); }
  const std::vector<std::string>& problems() const { return problems_; }
  const std::vector<Reference>& references() const { return references_; }
  // Reports the fields that no getter read. The loader calls it after the type's reader.
  void check_unknown_fields();

  static constexpr float kPositionLimit = 100000.0f;  // metres from the origin

 private:
  const nlohmann::json* field(const char* key, bool required);
  bool finite_number(const nlohmann::json& v, const char* key, double& out);

  nlohmann::json json_;
  std::string file_;
  int index_ = 0;
  const Materials* materials_ = nullptr;
  std::string type_, id_, name_, tag_, parent_;
  bool active_ = true;
  std::set<std::string> read_;
  std::vector<std::string> problems_;
  std::vector<Reference> references_;
};

}  // namespace engine::level
