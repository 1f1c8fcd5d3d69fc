#pragma once
// KeyedCurve: a value over time through keys with tangents, evaluated by cubic Hermite
// interpolation between neighbouring keys and clamped to the end keys' values past either end.
//
// Keys added with add_key(time, value) get smooth automatic tangents (the slope between their
// neighbours; one-sided at the ends), recomputed whenever keys change. Keys added with explicit
// tangents keep them ("flat" is 0 in and out). The torque curves of the cars are built from these.

#include <vector>

namespace engine {

struct CurveKey {
  float time = 0.0f;
  float value = 0.0f;
  float in_tangent = 0.0f;
  float out_tangent = 0.0f;
  bool auto_tangents = true;
};

class KeyedCurve {
 public:
  KeyedCurve() = default;
  // A curve with one key with flat tangents.
  static KeyedCurve single(float time, float value);

  // Adds a key with automatic tangents; returns its index. A key at an existing time replaces
  // that key's value.
  int add_key(float time, float value);
  // Adds a key with the given tangents.
  int add_key(const CurveKey& key);
  // Replaces the key at index (keeping the order by time); returns its new index, or -1 when the
  // index is out of range.
  int move_key(int index, const CurveKey& key);
  void clear() { keys_.clear(); }

  float evaluate(float time) const;
  int length() const { return static_cast<int>(keys_.size()); }
  const CurveKey& operator[](int i) const { return keys_[static_cast<std::size_t>(i)]; }
  const std::vector<CurveKey>& keys() const { return keys_; }

 private:
  int insert(const CurveKey& k);
  void recompute_auto_tangents();
  std::vector<CurveKey> keys_;
};

}  // namespace engine
