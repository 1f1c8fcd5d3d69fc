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
using tandro_test::Loopback;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hello() {
  tandro::Hello h;
  h.app = "drivetown";
  h.game_version = "1.0";
  h.nickname = "Mallory";
  return tandro::encode(tandro::ClientMsg{h});
}
Bytes join(const std::string& room) { return tandro::encode(tandro::ClientMsg{tandro::JoinOrCreate{room, 5}}); }

struct Offence {
  const char* name;
  bool handshake;  // says Hello first
  bool joins;      // then joins the honest room "Room"
  // What it sends, given the honest owner's object id and its own player id.
  std::function<std::vector<Bytes>(std::uint32_t victim, std::uint16_t self)> traffic;
  bool reliable;
  const char* logged;  // part of the server's log line
};

TEST(TandroHostile, OffendersAreDroppedAloneAndTheHonestRoomGoesOn) {
  const std::vector<Offence> offences = {
      {"truncated hello", false, false, [](auto, auto) { Bytes h = hello(); h.resize(h.size() - 3); return std::vector<Bytes>{h}; },
       true, "truncated"},
      {"bad magic", false, false, [](auto, auto) { Bytes h = hello(); h[1] ^= 0xFF; return std::vector<Bytes>{h}; }, true, "magic"},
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

  Loopback net;
  Bot a, b;
  net.connect(a);
  net.connect(b);
  a.client.join_or_create("Room", 5);
  ASSERT_TRUE(net.pump({&a}, [&] { return a.client.in_room(); }));
  b.client.join_or_create("Room", 5);
  ASSERT_TRUE(net.pump({&a, &b}, [&] { return b.client.in_room(); }));
  const std::uint32_t car = a.client.spawn("Pebble", {0, 0, 0}, {0, 0, 0, 1}, 0);
  ASSERT_TRUE(net.pump({&a, &b}, [&] { return b.remote.count(car) == 1; }));
  int tick = 0;
  auto stream = [&] {
    const std::uint8_t d[2] = {static_cast<std::uint8_t>(++tick), 0};
    a.client.send_state(car, d, 2);
  };

  for (const Offence& o : offences) {
    SCOPED_TRACE(o.name);
    tandro::RawPeer bad;
    ASSERT_TRUE(bad.connect("127.0.0.1", net.port()));
    ASSERT_TRUE(net.pump({&a, &b}, [&] { return bad.connected(); }, 4.0, {&bad}));
    std::uint16_t self = 0;
    if (o.handshake) {
      bad.send(hello(), true);
      ASSERT_TRUE(net.pump({&a, &b}, [&] { return !bad.received.empty(); }, 4.0, {&bad}));
      tandro::ServerMsg m;
      std::string why;
      ASSERT_TRUE(tandro::decode_server(bad.received[0].data(), bad.received[0].size(), m, why));
      self = std::get<tandro::Welcome>(m).player;
    }
    if (o.joins) {
      bad.send(join("Room"), true);
      ASSERT_TRUE(net.pump({&a, &b}, [&] { return a.client.player_count() == 3; }, 4.0, {&bad}));
    }
    for (const Bytes& m : o.traffic(car, self)) bad.send(m, o.reliable);
    ASSERT_TRUE(net.pump({&a, &b}, [&] { return bad.disconnected(); }, 4.0, {&bad}));
    EXPECT_TRUE(net.logged(o.logged));

    // The honest pair: still in the room, the car still there, its new states still arriving.
    ASSERT_TRUE(net.pump({&a, &b}, [&] { return a.client.player_count() == 2; }));
    const int before = b.states;
    ASSERT_TRUE(net.pump({&a, &b}, [&] { stream(); return b.states > before + 2; }));
    EXPECT_TRUE(a.client.in_room());
    EXPECT_TRUE(b.client.in_room());
    EXPECT_EQ(b.remote.count(car), 1u);
    EXPECT_EQ(b.last_state[car][1], 0) << "a spoofed state was relayed";
  }
  EXPECT_EQ(net.stats().dropped_peers, offences.size());
}

// An older state sent after a newer one (reordered on the way) never overwrites it.
TEST(TandroHostile, AnOlderStateIsNotRelayedOrKept) {
  Loopback net;
  Bot b, late;
  net.connect(b);
  net.connect(late);
  tandro::RawPeer owner;
  ASSERT_TRUE(owner.connect("127.0.0.1", net.port()));
  ASSERT_TRUE(net.pump({&b}, [&] { return owner.connected(); }, 4.0, {&owner}));
  owner.send(hello(), true);
  owner.send(join("Room"), true);
  ASSERT_TRUE(net.pump({&b}, [&] { return owner.received.size() >= 2; }, 4.0, {&owner}));
  tandro::ServerMsg m;
  std::string why;
  ASSERT_TRUE(tandro::decode_server(owner.received[0].data(), owner.received[0].size(), m, why));
  const std::uint32_t id = (std::uint32_t(std::get<tandro::Welcome>(m).player) << 16) | 1;
  owner.send(tandro::encode(tandro::ClientMsg{tandro::Spawn{id, "Pebble", {}, {0, 0, 0, 1}, 0}}), true);
  b.client.join_or_create("Room", 5);
  ASSERT_TRUE(net.pump({&b}, [&] { return b.remote.count(id) == 1; }, 4.0, {&owner}));
  Bytes s;
  const std::uint8_t newer[1] = {50}, older[1] = {40};
  tandro::encode_state(id, 50, newer, 1, s);
  owner.send(s, true);  // reliable, so both surely arrive, in this order
  tandro::encode_state(id, 40, older, 1, s);
  owner.send(s, true);
  net.settle({&b}, 0.3, {&owner});
  ASSERT_EQ(b.last_state[id], Bytes{50});
  EXPECT_EQ(b.states, 1);
  late.client.join_or_create("Room", 5);
  ASSERT_TRUE(net.pump({&late}, [&] { return late.last_state.count(id) == 1; }, 4.0, {&owner}));
  EXPECT_EQ(late.last_state[id], Bytes{50});
  EXPECT_FALSE(owner.disconnected());  // reordering is no offence
}

}  // namespace
