// PlotRing and Plot: a ring keeps the newest records whole and in order however often it turns,
// and each plot series reads its own channel of a ring it shares with other plots.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/engine.h"
#include "engine/ui/widgets.h"

namespace {

using engine::PlotRing;

// Record k holds k in channel 0, 100 + k in channel 1 and 200 + k in channel 2, so a value read
// from the wrong record or the wrong channel shows.
void push_records(PlotRing& ring, int from, int to) {
  for (int k = from; k < to; ++k) {
    float* r = ring.push();
    for (int ch = 0; ch < 3; ++ch) r[ch] = static_cast<float>(100 * ch + k);
  }
}

TEST(PlotRing, KeepsTheNewestRecordsInOrderAcrossTurns) {
  PlotRing ring(3, 5);
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_EQ(ring.latest(1), 0.0f);  // empty

  // pushed: how many went in; kept: the newest min(pushed, 5), oldest first. 5 is one exact
  // turn, 13 ends mid-turn (oldest kept: record 8, in slot 3).
  for (const int pushed : {2, 5, 6, 13}) {
    ring.clear();
    push_records(ring, 0, pushed);
    const int kept = std::min(pushed, 5);
    ASSERT_EQ(ring.size(), static_cast<std::size_t>(kept)) << pushed;
    EXPECT_EQ(ring.pushed(), static_cast<std::uint64_t>(pushed));
    for (int i = 0; i < kept; ++i)
      for (std::size_t ch = 0; ch < 3; ++ch)
        EXPECT_EQ(ring.at(static_cast<std::size_t>(i), ch), static_cast<float>(100 * static_cast<int>(ch) + pushed - kept + i))
            << "pushed " << pushed << ", record " << i << ", channel " << ch;
    EXPECT_EQ(ring.latest(2), static_cast<float>(200 + pushed - 1));
  }
  // Cleared, it starts again from its first slot and shows nothing of before.
  ring.clear();
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_EQ(ring.latest(0), 0.0f);
  push_records(ring, 50, 51);
  EXPECT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring.at(0, 1), 150.0f);
}

TEST(PlotRing, AZeroSizeReadsAsOne) {
  PlotRing ring(0, 0);
  EXPECT_EQ(ring.channels(), 1u);
  EXPECT_EQ(ring.capacity(), 1u);
  ring.push()[0] = 4.0f;
  ring.push()[0] = 7.0f;
  EXPECT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring.at(0, 0), 7.0f);
}

TEST(Plot, EachSeriesReadsItsChannelOfASharedRingWithItsScale) {
  engine::Engine e;
  auto ring = std::make_shared<PlotRing>(3, 4);
  auto& a = e.create_object("A").add_component<engine::Plot>();
  auto& b = e.create_object("B").add_component<engine::Plot>();
  a.add_series("zero", {1, 1, 1, 1}, ring, 0);
  b.add_series("two", {1, 1, 1, 1}, ring, 2);
  b.add_series("none", {1, 1, 1, 1}, ring, 3);  // the ring has no channel 3
  b.series[0].scale = 0.5f;

  push_records(*ring, 0, 6);  // keeps records 2..5
  ASSERT_EQ(a.series[0].size(), 4u);
  EXPECT_EQ(a.series[0].capacity(), 4u);
  EXPECT_EQ(a.series[0].at(0), 2.0f);
  EXPECT_EQ(a.series[0].latest(), 5.0f);
  // The scale applies to every value kept: (200 + 2) / 2 .. (200 + 5) / 2.
  EXPECT_EQ(b.series[0].at(0), 101.0f);
  EXPECT_EQ(b.series[0].latest(), 102.5f);
  // A series without a channel to read shows nothing, and reading it is safe.
  EXPECT_EQ(b.series[1].size(), 0u);
  EXPECT_EQ(b.series[1].latest(), 0.0f);
}

}  // namespace
