// Rooms, objects and states between real clients and an in-process server on loopback.

#include <gtest/gtest.h>

#include "tests/services/tandro/loopback.h"

using tandro::ClientState;
using tandro::JoinFailure;
using tandro_test::Bot;

using TandroRooms = tandro_test::LoopbackTest;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int x : v) out.push_back(static_cast<std::uint8_t>(x));
  return out;
}

TEST_F(TandroRooms, JoinOrCreateHoldsAtMostItsSizeAndVersionsNeverMeet) {
  Bot a, b, c, other;
  net().connect(a);
  net().connect(b);
  net().connect(c);
  net().connect(other, "2.0");
  a.client.join_or_create("Room", 2);
  ASSERT_TRUE(net().pump({&a}, [&] { return a.client.in_room(); }));
  EXPECT_EQ(a.client.player_count(), 1);  // created it
  b.client.join_or_create("Room", 2);
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.client.in_room() && a.client.player_count() == 2; }));
  EXPECT_EQ(b.client.player_count(), 2);
  EXPECT_EQ(b.client.room_name(), "Room");

  // A third is refused: the room is full, and the refused player stays in the lobby.
  c.client.join_or_create("Room", 2);
  ASSERT_TRUE(net().pump({&a, &b, &c}, [&] { return !c.failures.empty(); }));
  EXPECT_EQ(c.failures[0], JoinFailure::Full);
  EXPECT_EQ(c.client.state(), ClientState::InLobby);
  EXPECT_EQ(a.client.player_count(), 2);

  // Another game version has a "Room" of its own.
  other.client.join_or_create("Room", 2);
  ASSERT_TRUE(net().pump({&other}, [&] { return other.client.in_room(); }));
  EXPECT_EQ(other.client.player_count(), 1);
}

TEST_F(TandroRooms, RandomJoinFailsWithoutAnOpenRoomAndCreateRoomPicksAName) {
  Bot a, b;
  net().connect(a);
  net().connect(b);
  a.client.join_random();
  ASSERT_TRUE(net().pump({&a}, [&] { return !a.failures.empty(); }));
  EXPECT_EQ(a.failures[0], JoinFailure::NoRandomRoom);
  EXPECT_TRUE(a.failures_random[0]);
  a.client.create_room(0);
  ASSERT_TRUE(net().pump({&a}, [&] { return a.client.in_room(); }));
  EXPECT_FALSE(a.client.room_name().empty());
  EXPECT_EQ(a.client.max_players(), 5);  // the server's default size
  b.client.join_random();
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.client.in_room(); }));
  EXPECT_EQ(b.client.room_name(), a.client.room_name());
}

// The life of a networked object: spawned for the others at its place, its newest state relayed,
// handed with its last state to a late joiner, and gone on the others' side when its owner goes.
TEST_F(TandroRooms, ObjectsReachOthersAndLateJoinersAndGoWithTheirOwner) {
  Bot a, b, late;
  net().connect(a, "1.0", "Anna");
  net().connect(b);
  net().connect(late);
  into_room({&a, &b});

  const std::uint32_t car = a.client.spawn("Pebble", {1, 2, 3}, {0, 0.7071f, 0, 0.7071f}, 0);
  ASSERT_NE(car, 0u);
  EXPECT_EQ(tandro::owner_of(car), a.client.player_id());
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.remote.count(car) == 1; }));
  EXPECT_EQ(b.remote[car].templ, "Pebble");
  EXPECT_FLOAT_EQ(b.remote[car].position[2], 3.0f);
  EXPECT_FLOAT_EQ(b.remote[car].rotation[1], 0.7071f);
  EXPECT_TRUE(a.remote.empty());  // the owner gets no remote copy of its own car

  for (int i = 1; i <= 5; ++i) {
    const auto s = bytes({i, 0xAB});
    a.client.send_state(car, s.data(), s.size());
  }
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.last_state[car] == bytes({5, 0xAB}); }));

  late.client.join_or_create("Room", 5);
  ASSERT_TRUE(net().pump({&a, &b, &late}, [&] { return late.last_state.count(car) == 1; }));
  EXPECT_EQ(late.remote[car].templ, "Pebble");
  EXPECT_EQ(late.last_state[car], bytes({5, 0xAB}));
  EXPECT_EQ(late.client.player_count(), 3);

  a.client.disconnect();
  ASSERT_TRUE(net().pump({&b, &late}, [&] { return b.remote.empty() && late.remote.empty(); }));
  EXPECT_EQ(b.client.player_count(), 2);
  EXPECT_EQ(b.destroyed, std::vector<std::uint32_t>{car});
}

TEST_F(TandroRooms, ATimedOutPlayersObjectsAreDestroyedForTheOthers) {
  config.timeout_ms = 600;
  config.log_level = tandro::LogLevel::Debug;
  Bot a, b;
  net().connect(a);
  net().connect(b);
  into_room({&a, &b});
  const std::uint32_t car = a.client.spawn("Pebble", {0, 0, 0}, {0, 0, 0, 1}, 0);
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return b.remote.count(car) == 1; }));
  // `a` stops answering (no more polls): the server gives it up and tells `b`.
  ASSERT_TRUE(net().pump({&b}, [&] { return b.remote.empty() && b.client.player_count() == 1; }, 8.0));
}

TEST_F(TandroRooms, LeavingTheRoomClearsItOnBothSidesAndNicknamesTravel) {
  Bot a, b;
  net().connect(a, "1.0", "Anna");
  net().connect(b, "1.0", "Bert");
  into_room({&a, &b});
  auto nick_of = [](const Bot& bot, std::uint16_t id) {
    for (const auto& p : bot.client.players())
      if (p.id == id) return p.nickname;
    return std::string("?");
  };
  EXPECT_EQ(nick_of(b, a.client.player_id()), "Anna");
  a.client.set_nickname("Annie");
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return nick_of(b, a.client.player_id()) == "Annie"; }));

  const std::uint32_t b_car = b.client.spawn("Pebble", {0, 0, 0}, {0, 0, 0, 1}, 0);
  const std::uint32_t a_car = a.client.spawn("Pebble", {0, 0, 0}, {0, 0, 0, 1}, 0);
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return a.remote.count(b_car) && b.remote.count(a_car); }));
  a.client.leave_room();
  EXPECT_TRUE(a.remote.empty());  // at once on the leaver's side
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return a.client.state() == ClientState::InLobby && b.remote.empty(); }));
  EXPECT_EQ(b.client.player_count(), 1);
  EXPECT_EQ(net().stats().rooms, 1);
  b.client.leave_room();
  ASSERT_TRUE(net().pump({&a, &b}, [&] { return net().stats().rooms == 0; }));
}

TEST_F(TandroRooms, NoServerEndsInAConnectFailure) {
  Bot a;
  tandro::ClientOptions o;
  o.connect_timeout_ms = 300;
  // Port 9 (discard) on loopback: nobody answers ENet there.
  ASSERT_TRUE(a.client.connect("127.0.0.1", 9, o));
  ASSERT_TRUE(net().pump({&a}, [&] { return a.disconnected; }, 6.0));  // the server only for its pump
  EXPECT_EQ(a.cause, tandro::DisconnectCause::ConnectFailed);
  EXPECT_FALSE(a.client.connected());
}

}  // namespace
