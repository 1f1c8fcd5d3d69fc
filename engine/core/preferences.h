#pragma once
// The game's persistent key-value store, as game code sees it: 32-bit signed integers, 32-bit
// floats and texts under case-sensitive keys. An absent entry reads as the caller's default (0,
// 0.0 or "" unless given); reading an entry of another type also gives the default. There is no
// delete, no has-key and no flush: every write is durable when it returns.
//
// engine/prefs has the SQLite store; MemoryPreferences serves tests that need no file.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace engine {

class Preferences {
 public:
  virtual ~Preferences() = default;
  virtual std::int32_t get_int(const std::string& key, std::int32_t def = 0) = 0;
  virtual float get_float(const std::string& key, float def = 0.0f) = 0;
  virtual std::string get_string(const std::string& key, const std::string& def = "") = 0;
  virtual void set_int(const std::string& key, std::int32_t value) = 0;
  virtual void set_float(const std::string& key, float value) = 0;
  virtual void set_string(const std::string& key, const std::string& value) = 0;
  // A quiet moment (a scene load, a pause): the store may tidy its files here.
  virtual void idle() {}
};

class MemoryPreferences final : public Preferences {
 public:
  std::int32_t get_int(const std::string& key, std::int32_t def = 0) override {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : def;
  }
  float get_float(const std::string& key, float def = 0.0f) override {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : def;
  }
  std::string get_string(const std::string& key, const std::string& def = "") override {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
  }
  void set_int(const std::string& key, std::int32_t value) override { values_[key] = value; }
  void set_float(const std::string& key, float value) override { values_[key] = value; }
  void set_string(const std::string& key, const std::string& value) override { values_[key] = value; }

 private:
  std::map<std::string, std::variant<std::int32_t, float, std::string>> values_;
};

}  // namespace engine
