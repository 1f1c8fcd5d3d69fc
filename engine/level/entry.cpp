/*
 * Reads one JSON entry of a level field by field, checking type and range as it goes. The readers
 * do not stop at bad data: they add a message to problems_ and return a usable value, so one pass
 * can gather several problems. Nearly all go through field(), which notes each key asked for in
 * read_; check_unknown_fields() compares the entry against that set, so it must run after every
 * other read. Ids of other entries are collected in references_ without being looked up here.
 */
#include "engine/level/entry.h"

#include <cmath>
#include <sstream>

#include "engine/level/level.h"
#include "engine/render/material.h"

namespace engine::level {

namespace {

// Stream formatting keeps messages short: 0.5 prints as 0.5, where std::to_string would give
// 0.500000. It shows six significant digits, so large values are rounded in the text.
std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

const char* kind_of(const nlohmann::json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "a true/false";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a text";
  if (v.is_array()) return "a list";
  return "an object";
}

}  // namespace

Entry::Entry(const nlohmann::json& json, std::string file, int index, const Materials* materials)
    : json_(json), file_(std::move(file)), index_(index), materials_(materials) {
  // Nothing else is read from a non-object. field() returns null for it without a message, so
  // later reads do not bury this problem under missing-field ones.
  if (!json_.is_object()) {
    error(std::string("is ") + kind_of(json_) + ", not an object");
    return;
  }
  // The type and id come first: every later message names them.
  if (const auto* t = field("type", true)) {
    if (t->is_string() && !t->get<std::string>().empty()) type_ = t->get<std::string>();
    else error("\"type\" must be a non-empty text");
  }
  id_ = text("id", "");
  // The name falls back to the id, then to the type, so both must already be set. It ends up empty
  // if it is written as "" or if all three are absent.
  name_ = text("name", id_.empty() ? type_ : id_);
  if (name_.empty()) error("\"name\" must not be empty");
  tag_ = text("tag", "");
  parent_ = ref("parent", "", "");
  active_ = flag("active", true);
}

// Gives, for example, "a.json: entry gate (door)", or "a.json: entry #3 (door)" when there is no
// id. The type is left out while it is unknown.
std::string Entry::where() const {
  std::string w = file_ + ": entry ";
  w += id_.empty() ? "#" + std::to_string(index_) : id_;
  if (!type_.empty()) w += " (" + type_ + ")";
  return w;
}

bool Entry::has(const char* key) const { return json_.is_object() && json_.contains(key); }

void Entry::error(const std::string& what) { problems_.push_back(what); }

const nlohmann::json* Entry::field(const char* key, bool required) {
  // Noted before the lookup, so a field that is present with a bad value is not reported as
  // unknown too.
  read_.insert(key);
  if (!json_.is_object()) return nullptr;
  auto it = json_.find(key);
  if (it == json_.end()) {
    if (required) error(std::string("missing field \"") + key + "\"");
    return nullptr;
  }
  return &*it;
}

// Returns false after reporting the problem; callers must then ignore `out`, which may be unset or
// not finite.
bool Entry::finite_number(const nlohmann::json& v, const char* key, double& out) {
  if (!v.is_number()) {
    error(std::string("\"") + key + "\" must be a number, not " + kind_of(v));
    return false;
  }
  out = v.get<double>();
  if (!std::isfinite(out)) {
    error(std::string("\"") + key + "\" is not a finite number");
    return false;
  }
  return true;
}

double Entry::number(const char* key, double lo, double hi) {
  const auto* v = field(key, true);
  double d = 0;
  // Without a usable number the result is 0 if the range allows it, else the lower bound: 0 for
  // -5..5, but 1 for 1..10.
  if (!v || !finite_number(*v, key, d)) return lo > 0 || hi < 0 ? lo : 0.0;
  if (d < lo || d > hi) {
    error(std::string("\"") + key + "\" is " + number_text(d) + ", outside " + number_text(lo) + ".." +
          number_text(hi));
    // A number out of range is clamped to the nearer bound: 12 in 1..10 gives 10. integer()
    // returns the lower bound instead.
    return std::min(std::max(d, lo), hi);
  }
  return d;
}

double Entry::number(const char* key, double lo, double hi, double fallback) {
  // Only an absent key takes the fallback, which is returned without a range check. A key written
  // as null counts as present and is reported by the strict version; the other overloads with a
  // fallback work the same way.
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return number(key, lo, hi);
}

int Entry::integer(const char* key, int lo, int hi) {
  const auto* v = field(key, true);
  double d = 0;
  if (!v || !finite_number(*v, key, d)) return lo > 0 || hi < 0 ? lo : 0;
  // Judged by value and not by how it is written: 3.0 passes as 3, while 3.5 is reported and gives
  // `lo`.
  if (std::floor(d) != d) {
    error(std::string("\"") + key + "\" must be a whole number, not " + number_text(d));
    return lo;
  }
  // Checked while still a double, so the cast below cannot overflow an int.
  if (d < lo || d > hi) {
    error(std::string("\"") + key + "\" is " + number_text(d) + ", outside " + std::to_string(lo) + ".." +
          std::to_string(hi));
    return lo;
  }
  return static_cast<int>(d);
}

int Entry::integer(const char* key, int lo, int hi, int fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return integer(key, lo, hi);
}

bool Entry::flag(const char* key) {
  const auto* v = field(key, true);
  if (!v) return false;
  // Numbers are not taken as booleans: 0 and 1 are reported.
  if (!v->is_boolean()) {
    error(std::string("\"") + key + "\" must be true or false, not " + kind_of(*v));
    return false;
  }
  return v->get<bool>();
}

bool Entry::flag(const char* key, bool fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return flag(key);
}

std::string Entry::text(const char* key) {
  const auto* v = field(key, true);
  if (!v) return {};
  if (!v->is_string()) {
    error(std::string("\"") + key + "\" must be a text, not " + kind_of(*v));
    return {};
  }
  return v->get<std::string>();
}

std::string Entry::text(const char* key, const std::string& fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return text(key);
}

std::string Entry::choice(const char* key, const std::vector<std::string>& options, const std::string& fallback) {
  // The fallback goes through the same test, so it has to be one of the options or an absent field
  // is reported as a bad choice.
  const std::string t = text(key, fallback);
  for (const auto& o : options)
    if (o == t) return t;
  std::string list;
  for (const auto& o : options) list += (list.empty() ? "" : ", ") + o;
  error(std::string("\"") + key + "\" is \"" + t + "\", not one of " + list);
  return fallback;
}

namespace {
// Reads a list of `n` finite numbers within -limit..limit; "" or the problem.
std::string read_numbers(const nlohmann::json& v, std::size_t n_min, std::size_t n_max, float limit, float* out,
                         std::size_t& n) {
  // The size is checked before anything is written, so `out` needs room for n_max floats and no
  // more. On a problem `n` may be unset and `out` partly filled.
  if (!v.is_array() || v.size() < n_min || v.size() > n_max) {
    std::string want = n_min == n_max ? std::to_string(n_min) : std::to_string(n_min) + " or " + std::to_string(n_max);
    return "must be a list of " + want + " numbers";
  }
  n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!v[i].is_number()) return "must be a list of numbers (item " + std::to_string(i) + " is " + kind_of(v[i]) + ")";
    const double d = v[i].get<double>();
    // Comes before the limit test because a NaN compares false with everything and would slip
    // through it.
    if (!std::isfinite(d)) return "holds a number that is not finite";
    if (std::fabs(d) > limit) return "holds " + number_text(d) + ", outside -" + number_text(limit) + ".." + number_text(limit);
    out[i] = static_cast<float>(d);
  }
  return "";
}
}  // namespace

Vec3 Entry::vec3(const char* key, float limit) {
  const auto* v = field(key, true);
  if (!v) return {};
  float f[3] = {0, 0, 0};
  std::size_t n = 0;
  // The limit applies to each component, not to the length of the vector.
  const std::string p = read_numbers(*v, 3, 3, limit, f, n);
  if (!p.empty()) {
    error(std::string("\"") + key + "\" " + p);
    return {};
  }
  return {f[0], f[1], f[2]};
}

Vec3 Entry::vec3(const char* key, Vec3 fallback, float limit) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return vec3(key, limit);
}

Vec2 Entry::vec2(const char* key, float limit) {
  const auto* v = field(key, true);
  if (!v) return {};
  float f[2] = {0, 0};
  std::size_t n = 0;
  const std::string p = read_numbers(*v, 2, 2, limit, f, n);
  if (!p.empty()) {
    error(std::string("\"") + key + "\" " + p);
    return {};
  }
  return {f[0], f[1]};
}

Vec2 Entry::vec2(const char* key, Vec2 fallback, float limit) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return vec2(key, limit);
}

Vec4 Entry::colour(const char* key) {
  const auto* v = field(key, true);
  if (!v) return {1, 1, 1, 1};
  // Alpha starts at 1, so three numbers give an opaque colour: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
  float f[4] = {0, 0, 0, 1};
  std::size_t n = 0;
  std::string p = read_numbers(*v, 3, 4, 1.0f, f, n);
  // read_numbers() accepts -1..1 here, so negative components have to be caught separately.
  if (p.empty())
    for (std::size_t i = 0; i < n; ++i)
      if (f[i] < 0) p = "holds " + number_text(f[i]) + ", outside 0..1";
  // Replaces the wording from read_numbers(), which would name the range as -1..1.
  if (p.find("outside") != std::string::npos) p = "holds a value outside 0..1";
  if (!p.empty()) {
    error(std::string("\"") + key + "\" " + p);
    return {1, 1, 1, 1};
  }
  return {f[0], f[1], f[2], f[3]};
}

Vec4 Entry::colour(const char* key, Vec4 fallback) {
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return colour(key);
}

std::vector<Vec3> Entry::points(const char* key, std::size_t min_count) {
  std::vector<Vec3> out;
  const auto* v = field(key, true);
  if (!v) return out;
  if (!v->is_array() || v->size() < min_count) {
    error(std::string("\"") + key + "\" must be a list of at least " + std::to_string(min_count) + " points");
    return out;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    float f[3] = {0, 0, 0};
    std::size_t n = 0;
    const std::string p = read_numbers((*v)[i], 2, 3, kPositionLimit, f, n);
    // One bad point discards the whole list, so callers never get a path with a point silently
    // left out.
    if (!p.empty()) {
      error(std::string("\"") + key + "\" point " + std::to_string(i) + " " + p + " ([x, z] or [x, y, z])");
      return {};
    }
    // Two numbers are x and z on the ground plane: [3, 7] becomes (3, 0, 7).
    out.push_back(n == 2 ? Vec3{f[0], 0, f[1]} : Vec3{f[0], f[1], f[2]});
  }
  return out;
}

std::shared_ptr<Material> Entry::material(const char* key) {
  const std::string n = text(key);
  if (n.empty()) {
    // An absent key was already reported by text(), so only a present one is reported here.
    if (has(key)) error(std::string("\"") + key + "\" must name a material");
    return Material::make("missing", {1, 0, 1, 1});
  }
  // Without a materials table no name can be found, and each one is reported as undefined.
  if (materials_)
    if (auto m = materials_->find(n)) return m;
  error(std::string("\"") + key + "\" names the material \"" + n + "\", which the level does not define");
  return Material::make("missing", {1, 0, 1, 1});
}

std::string Entry::ref(const char* key, const std::string& type) {
  const std::string id = text(key);
  if (id.empty()) {
    if (has(key)) error(std::string("\"") + key + "\" must be an entry id");
    return id;
  }
  // Only the id, its key and the expected type are recorded; whether such an entry exists is not
  // checked at this point.
  references_.push_back({key, id, type});
  return id;
}

std::string Entry::ref(const char* key, const std::string& type, const std::string& fallback) {
  // An absent key records no reference, even when the fallback is a non-empty id.
  if (!has(key)) {
    read_.insert(key);
    return fallback;
  }
  return ref(key, type);
}

std::vector<std::string> Entry::refs(const char* key, const std::string& type, std::size_t min_count) {
  std::vector<std::string> out;
  const auto* v = field(key, true);
  if (!v) return out;
  if (!v->is_array() || v->size() < min_count) {
    error(std::string("\"") + key + "\" must be a list of at least " + std::to_string(min_count) + " entry ids");
    return out;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    // The type test must come first, since get<std::string>() throws on a value that is not a
    // string.
    if (!(*v)[i].is_string() || (*v)[i].get<std::string>().empty()) {
      error(std::string("\"") + key + "\" item " + std::to_string(i) + " must be an entry id");
      return {};
    }
    out.push_back((*v)[i].get<std::string>());
    references_.push_back({key, out.back(), type});
  }
  return out;
}

void Entry::check_unknown_fields() {
  if (!json_.is_object()) return;
  for (auto it = json_.begin(); it != json_.end(); ++it) {
    const std::string& k = it.key();
    // Keys starting with an underscore are exempt, so an entry can carry notes such as "_comment".
    if (!k.empty() && k[0] == '_') continue;
    // Catches misspellings of optional fields, which would otherwise quietly take their fallback.
    if (!read_.count(k)) error("unknown field \"" + k + "\"");
  }
}

}  // namespace engine::level
