// Hostile traffic: each offender is dropped with a log line naming the check, the server stays
// up, and an honest room streaming beside it goes on.

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "services/tandro/protocol.h"
#include "services/tandro/wire.h"
#include "tests/services/tandro/loopback.h"

using tandro_test::Bot;

namespace {

using Bytes = std::vector<std::uint8_t>;
using TandroHostile = tandro_test::LoopbackTest;

struct Offence {
  const char* name;
  bool handshake;  // says Hello first
  bool joins;      // then joins the honest room "Room"
  // What it sends, given the honest owner's object id and its own player id.
  std::function<std::vector<Bytes>(std::uint32_t victim, std::uint16_t self)> traffic;
  bool reliable;
  const char* logged;  // part of the server's log line
};

TEST_F(TandroHostile, OffendersAreDroppedAloneAndTheHonestRoomGoesOn) {
  const std::vector<Offence> offences = {
      {"truncated hello", false, false, [](auto, auto) { Bytes h = hello_bytes(); h.resize(h.size() - 3); return std::vector<Bytes>{h}; },
       true, "truncated"},
      {"bad magic", false, false, [](auto, auto) { Bytes h = hello_bytes(); h[1] ^= 0xFF; return std::vector<Bytes>{h}; }, true, "magic"},
      {"unknown kind", true, false, [](auto, auto) { return std::vector<Bytes>{{200, 1, 2}}; }, true, "unknown message kind"},
      {"oversized", true, true, [](auto, auto) { Bytes b(tandro::kMaxMessage + 100, 0); b[0] = 8; return std::vector<Bytes>{b}; },
       true, "too large"},
      {"spawn before hello", false, false,
       [](auto, auto) { return std::vector<Bytes>{tandro::encode(tandro::ClientMsg{tandro::Spawn{0x10001, "Pebble", {}, {0, 0, 0, 1}, 0}})}; },
       true, "before the handshake"},
      {"state outside a room", true, false,
       [](auto, std::uint16_t self) { Bytes s; tandro::encode_state((std::uint32_t(self) << 16) | 1, 1, nullptr, 0, s); return std::vector<Bytes>{s}; },
       false, "outside a room"},
      {"spoofed owner state", true, true,
       [](std::uint32_t victim, auto) { Bytes s; const std::uint8_t d[2] = {9, 9}; tandro::encode_state(victim, 60000, d, 2, s); return std::vector<Bytes>{s}; },
       false, "another player's object"},
      {"spoofed destroy", true, true,
       [](std::uint32_t victim, auto) { return std::vector<Bytes>{tandro::encode(tandro::ClientMsg{tandro::Destroy{victim}})}; }, true,
       "does not own"},
      {"spawn with the victim's id", true, true,
       [](std::uint32_t victim, auto) { return std::vector<Bytes>{tandro::encode(tandro::ClientMsg{tandro::Spawn{victim, "Pebble", {}, {0, 0, 0, 1}, 0}})}; },
       true, "another player's object id"},
      {"NaN position", true, true,
       [](auto, std::uint16_t self) {
         tandro::Spawn s{(std::uint32_t(self) << 16) | 1, "Pebble", {0, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 0, 0, 1}, 0};
         return std::vector<Bytes>{tandro::encode(tandro::ClientMsg{s})};
       },
       true, "bad position"},
      {"control character in a nickname", true, false,
       [](auto, auto) { return std::vector<Bytes>{tandro::encode(tandro::ClientMsg{tandro::SetNickname{"a\nb"}})}; }, true, "bad nickname"},
      {"too many objects", true, true,
       [](auto, std::uint16_t self) {
         std::vector<Bytes> v;
         for (std::uint32_t i = 1; i <= 5; ++i)
           v.push_back(tandro::encode(tandro::ClientMsg{tandro::Spawn{(std::uint32_t(self) << 16) | i, "Pebble", {}, {0, 0, 0, 1}, 0}}));
         return v;
       },
       true, "too many objects"},
      {"flood", true, false,
       [](auto, auto) {
         std::vector<Bytes> v(1200, tandro::encode(tandro::ClientMsg{tandro::SetNickname{"spam"}}));
         return v;
       },
       true, "flood"},
  };

  Bot a, b;
  net().connect(a);
  net().connect(b);
  into_room({&a, &b});
  const std::uint32_t car = a.client.spawn("Pebble", {0, 0, 0}, {0, 0, 0, 1}, 0);
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.remote.count(car) == 1; }));
  int tick = 0;
  auto stream = [&] {
    const std::uint8_t d[2] = {static_cast<std::uint8_t>(++tick), 0};
    a.client.send_state(car, d, 2);
  };

  for (const Offence& o : offences) {
    SCOPED_TRACE(o.name);
    tandro::RawPeer bad;
    ASSERT_NO_FATAL_FAILURE(raw_connect(bad, {&a, &b}));
    std::uint16_t self = 0;
    if (o.handshake) {
      self = raw_hello(bad, {&a, &b});
      ASSERT_NE(self, 0);
    }
    if (o.joins) {
      bad.send(join_bytes(), true);
      ASSERT_TRUE(net().pump({&a, &b}, [&] { return a.client.player_count() == 3; }, 4.0, {&bad}));
    }
    for (const Bytes& m : o.traffic(car, self)) bad.send(m, o.reliable);
    ASSERT_TRUE(net().pump({&a, &b}, [&] { return bad.disconnected(); }, 4.0, {&bad}));
    EXPECT_TRUE(net().logged(o.logged));

    // The honest pair: still in the room, the car still there, its new states still arriving.
    ASSERT_TRUE(net().pump({&a, &b}, [&] { return a.client.player_count() == 2; }));
    const int before = b.states;
    ASSERT_TRUE(net().pump({&a, &b}, [&] { stream(); return b.states > before + 2; }));
    EXPECT_TRUE(a.client.in_room());
    EXPECT_TRUE(b.client.in_room());
    EXPECT_EQ(b.remote.count(car), 1u);
    EXPECT_EQ(b.last_state[car][1], 0) << "a spoofed state was relayed";
  }
  EXPECT_EQ(net().stats().dropped_peers, offences.size());
}

// An older state sent after a newer one (reordered on the way) never overwrites it.
TEST_F(TandroHostile, AnOlderStateIsNotRelayedOrKept) {
  Bot b, late;
  net().connect(b);
  net().connect(late);
  tandro::RawPeer owner;
  const std::uint16_t player = raw_join(owner, {&b});
  ASSERT_NE(player, 0);
  const std::uint32_t id = (std::uint32_t(player) << 16) | 1;
  owner.send(tandro::encode(tandro::ClientMsg{tandro::Spawn{id, "Pebble", {}, {0, 0, 0, 1}, 0}}), true);
  b.client.join_or_create("Room", 5);
  ASSERT_TRUE(net().pump({&b}, [&] { return b.remote.count(id) == 1; }, 4.0, {&owner}));
  Bytes s;
  const std::uint8_t newer[1] = {50}, older[1] = {40};
  tandro::encode_state(id, 50, newer, 1, s);
  owner.send(s, true);  // reliable, so both surely arrive, in this order
  tandro::encode_state(id, 40, older, 1, s);
  owner.send(s, true);
  net().settle({&b}, 0.3, {&owner});
  ASSERT_EQ(b.last_state[id], Bytes{50});
  EXPECT_EQ(b.states, 1);
  late.client.join_or_create("Room", 5);
  ASSERT_TRUE(net().pump({&late}, [&] { return late.last_state.count(id) == 1; }, 4.0, {&owner}));
  EXPECT_EQ(late.last_state[id], Bytes{50});
  EXPECT_FALSE(owner.disconnected());  // reordering is no offence
}

// A player streaming two objects in turn: each keeps its own last state; an object destroyed and
// spawned again under the same id starts afresh (its first state is taken whatever its number),
// and a late joiner gets each object's own newest state.
TEST_F(TandroHostile, EachObjectKeepsItsOwnStateAndAReusedIdStartsAfresh) {
  Bot b, late;
  net().connect(b);
  net().connect(late);
  tandro::RawPeer owner;
  const std::uint16_t player = raw_join(owner, {&b});
  ASSERT_NE(player, 0);
  const std::uint32_t one = (std::uint32_t(player) << 16) | 1, two = one + 1;
  auto spawn = [&](std::uint32_t id) {
    owner.send(tandro::encode(tandro::ClientMsg{tandro::Spawn{id, "Pebble", {}, {0, 0, 0, 1}, 0}}), true);
  };
  auto state = [&](std::uint32_t id, std::uint16_t seq, std::uint8_t v) {
    Bytes s;
    tandro::encode_state(id, seq, &v, 1, s);
    owner.send(s, true);  // reliable: all arrive, in this order
  };
  spawn(one);
  spawn(two);
  b.client.join_or_create("Room", 5);
  ASSERT_TRUE(net().pump({&b}, [&] { return b.remote.size() == 2; }, 4.0, {&owner}));
  state(one, 10, 1);
  state(two, 10, 2);
  state(two, 9, 99);  // older than two's own 10, though newer than nothing
  state(one, 11, 3);
  ASSERT_TRUE(net().pump({&b}, [&] { return b.last_state[one] == Bytes{3}; }, 4.0, {&owner}));
  EXPECT_EQ(b.last_state[two], Bytes{2});
  // `three` comes between, where the server may well put it in the place `one` had.
  const std::uint32_t three = one + 2;
  owner.send(tandro::encode(tandro::ClientMsg{tandro::Destroy{one}}), true);
  spawn(three);
  spawn(one);
  state(one, 1, 4);  // older than the old object's 11: the new one has no state yet
  state(three, 1, 6);
  state(two, 12, 5);
  ASSERT_TRUE(net().pump({&b}, [&] { return b.last_state[two] == Bytes{5}; }, 4.0, {&owner}));
  EXPECT_EQ(b.last_state[one], Bytes{4});
  EXPECT_EQ(b.last_state[three], Bytes{6});
  late.client.join_or_create("Room", 5);
  ASSERT_TRUE(net().pump({&late}, [&] { return late.last_state.size() == 3; }, 4.0, {&owner}));
  EXPECT_EQ(late.last_state[one], Bytes{4});
  EXPECT_EQ(late.last_state[two], Bytes{5});
  EXPECT_EQ(late.last_state[three], Bytes{6});
  EXPECT_FALSE(owner.disconnected());
}

}  // namespace
