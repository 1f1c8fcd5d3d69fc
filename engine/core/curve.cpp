/*
 * Keeps keys sorted by time and blends between neighbours with cubic Hermite weights. Added and
 * moved keys all pass through insert(), which refreshes the automatic tangents, so evaluate() can
 * binary search and use the stored tangents directly.
 */
#include "engine/core/curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

KeyedCurve KeyedCurve::single(float time, float value) {
  KeyedCurve c;
  c.add_key(CurveKey{time, value, 0.0f, 0.0f, false});
  return c;
}

int KeyedCurve::insert(const CurveKey& k) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), k.time,
                             [](const CurveKey& a, float t) { return a.time < t; });
  if (it != keys_.end() && std::fabs(it->time - k.time) < 1e-6f) {
    *it = k;
  } else {
    it = keys_.insert(it, k);
  }
  const int idx = static_cast<int>(it - keys_.begin());
  recompute_auto_tangents();
  return idx;
}

int KeyedCurve::add_key(float time, float value) { return insert(CurveKey{time, value, 0, 0, true}); }
int KeyedCurve::add_key(const CurveKey& key) { return insert(key); }

int KeyedCurve::move_key(int index, const CurveKey& key) {
  if (index < 0 || index >= length()) return -1;
  // The key is taken out first, then placed by its new time. Landing on another key's time
  // replaces that key, leaving the curve one key shorter.
  keys_.erase(keys_.begin() + index);
  return insert(key);
}

void KeyedCurve::recompute_auto_tangents() {
  const std::size_t n = keys_.size();
  for (std::size_t i = 0; i < n; ++i) {
    CurveKey& k = keys_[i];
    if (!k.auto_tangents) continue;
    float slope = 0.0f;
    if (n >= 2) {
      // At an end the missing neighbour is the key itself, which makes the slope one-sided. For
      // keys (0,0), (1,2), (2,2) the slopes are 2, 1 and 0.
      const CurveKey& a = keys_[i == 0 ? 0 : i - 1];
      const CurveKey& b = keys_[i + 1 == n ? n - 1 : i + 1];
      const float dt = b.time - a.time;
      slope = dt > 1e-9f ? (b.value - a.value) / dt : 0.0f;
    }
    k.in_tangent = k.out_tangent = slope;
  }
}

float KeyedCurve::evaluate(float t) const {
  if (keys_.empty()) return 0.0f;
  if (t <= keys_.front().time) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                             [](float x, const CurveKey& k) { return x < k.time; });
  const CurveKey& b = *it;
  const CurveKey& a = *(it - 1);
  const float dt = b.time - a.time;
  if (dt <= 1e-9f) return b.value;
  const float s = (t - a.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  // Tangents are slopes per unit of time while s runs from 0 to 1, hence the factor dt. Between
  // flat keys (0,0) and (2,4), t = 1 gives s = 0.5, h01 = 0.5 and a value of 2.
  return h00 * a.value + h10 * dt * a.out_tangent + h01 * b.value + h11 * dt * b.in_tangent;
}

}  // namespace engine
