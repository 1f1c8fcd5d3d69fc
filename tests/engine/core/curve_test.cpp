// Keyed curves: through every key, flat tangents kept, clamped past both ends.
#include <gtest/gtest.h>

#include "engine/core/curve.h"

using engine::CurveKey;
using engine::KeyedCurve;

TEST(KeyedCurve, PassesThroughKeysAndClampsPastTheEnds) {
  // First gear of a 220 km/h car: (0 -> 2) flat, (8.07 -> 2.5), (40.33 -> 0).
  KeyedCurve c = KeyedCurve::single(0, 1);
  c.move_key(0, CurveKey{0, 2, 0, 0, false});
  c.add_key(8.07f, 2.5f);
  c.add_key(40.33f, 0.0f);
  ASSERT_EQ(c.length(), 3);
  EXPECT_FLOAT_EQ(c.evaluate(0), 2.0f);
  EXPECT_FLOAT_EQ(c.evaluate(8.07f), 2.5f);
  EXPECT_FLOAT_EQ(c.evaluate(40.33f), 0.0f);
  EXPECT_FLOAT_EQ(c.evaluate(-5), 2.0f);
  EXPECT_FLOAT_EQ(c.evaluate(500), 0.0f);
  // Flat start: just after 0 the value has barely moved.
  EXPECT_NEAR(c.evaluate(0.01f), 2.0f, 1e-3f);
  // Smooth and between its neighbours in the falling part.
  const float mid = c.evaluate(24.0f);
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 2.5f);
  EXPECT_EQ(KeyedCurve().evaluate(3), 0.0f);
}

TEST(KeyedCurve, KeysStayOrderedWhateverTheInsertOrder) {
  KeyedCurve c;
  c.add_key(10, 1);
  c.add_key(0, 0);
  c.add_key(5, 3);
  c.add_key(5, 4);  // same time: replaces
  ASSERT_EQ(c.length(), 3);
  EXPECT_EQ(c[1].value, 4.0f);
  EXPECT_FLOAT_EQ(c.evaluate(5), 4.0f);
}
