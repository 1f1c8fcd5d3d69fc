#pragma once
// A Tandro server on a thread of its own, on a free loopback port, and clients polled by the test
// until what it waits for holds (bounded: a wait that does not end fails the test); and
// LoopbackTest, the fixture of the tests that talk to it, with the openings they share.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/tandro/client.h"
#include "services/tandro/protocol.h"
#include "services/tandro/raw_peer.h"
#include "services/tandro/server.h"

namespace tandro_test {

struct Bot : tandro::ClientListener {
  tandro::Client client;
  bool lobby = false;
  int rooms_joined = 0;
  std::vector<tandro::JoinFailure> failures;
  std::vector<bool> failures_random;
  std::map<std::uint32_t, tandro::Spawned> remote;       // remote objects alive
  std::map<std::uint32_t, std::vector<std::uint8_t>> last_state;
  std::vector<std::uint32_t> destroyed;
  int states = 0;
  bool disconnected = false;
  tandro::DisconnectCause cause{};

  Bot() { client.set_listener(this); }
  void on_joined_lobby() override { lobby = true; }
  void on_joined_room() override { ++rooms_joined; }
  void on_join_failed(tandro::JoinFailure r, bool random) override {
    failures.push_back(r);
    failures_random.push_back(random);
  }
  void on_disconnected(tandro::DisconnectCause c) override {
    disconnected = true;
    cause = c;
  }
  void on_spawned(const tandro::Spawned& s) override { remote[s.id] = s; }
  void on_destroyed(std::uint32_t id) override {
    remote.erase(id);
    last_state.erase(id);
    destroyed.push_back(id);
  }
  void on_state(std::uint32_t id, const std::uint8_t* d, std::size_t n) override {
    ++states;
    last_state[id].assign(d, d + n);
  }
};

class Loopback {
 public:
  explicit Loopback(tandro::ServerConfig cfg = {}) {
    cfg.bind_host = "127.0.0.1";
    cfg.port = 0;
    cfg.log = [this](tandro::LogLevel, const std::string& line) {
      if (getenv("TANDRO_TEST_LOG")) fprintf(stderr, "server %.3f: %s\n", std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(), line.c_str());
      std::lock_guard<std::mutex> lock(log_mutex_);
      log_.push_back(line);
    };
    std::string err;
    started_ = server_.start(cfg, err);
    EXPECT_TRUE(started_) << err;
  }
  std::uint16_t port() const { return server_.port(); }
  tandro::ServerStats stats() const { return server_.stats(); }
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    return log_;
  }
  bool logged(const std::string& part) {
    for (const auto& l : log())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // Connects a bot and waits for its lobby.
  void connect(Bot& b, const std::string& version = "1.0", const std::string& nick = "Player") {
    tandro::ClientOptions o;
    o.game_version = version;
    o.nickname = nick;
    ASSERT_TRUE(b.client.connect("127.0.0.1", port(), o));
    ASSERT_TRUE(pump({&b}, [&] { return b.lobby; })) << b.client.state_text();
  }

  // Polls the bots (and raw peers) until done() holds or `seconds` pass.
  bool pump(std::vector<Bot*> bots, const std::function<bool()>& done, double seconds = 4.0,
            std::vector<tandro::RawPeer*> raws = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      for (Bot* b : bots) b->client.poll();
      for (tandro::RawPeer* r : raws) r->poll();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Polls for a fixed time (to show that something does NOT arrive).
  void settle(std::vector<Bot*> bots, double seconds, std::vector<tandro::RawPeer*> raws = {}) {
    pump(bots, [] { return false; }, seconds, raws);
  }

 private:
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  bool started_ = false;
  tandro::ServerThread server_;  // last: its thread stops before the log goes
};

// The server (made on first use, with `config`) and the openings of the room and hostile tests.
class LoopbackTest : public ::testing::Test {
 protected:
  tandro::ServerConfig config;  // change before the first net()

  Loopback& net() {
    if (!net_) net_.emplace(config);
    return *net_;
  }

  // The bots, connected already, join `room` one after the other; each is in once it and the
  // first bot both count everyone so far.
  void into_room(const std::vector<Bot*>& bots, const std::string& room = "Room", int size = 5) {
    for (std::size_t i = 0; i < bots.size(); ++i) {
      bots[i]->client.join_or_create(room, size);
      const std::vector<Bot*> so_far(bots.begin(), bots.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      const int count = static_cast<int>(i) + 1;
      ASSERT_TRUE(net().pump(so_far, [&] {
        return bots[i]->client.in_room() && bots[i]->client.player_count() == count &&
               bots[0]->client.player_count() == count;
      })) << "bot " << i << " joining " << room;
    }
  }

  // What a well-behaved client says first, and its room request.
  static std::vector<std::uint8_t> hello_bytes(const std::string& nickname = "Mallory") {
    tandro::Hello h;
    h.app = "drivetown";
    h.game_version = "1.0";
    h.nickname = nickname;
    return tandro::encode(tandro::ClientMsg{h});
  }
  static std::vector<std::uint8_t> join_bytes(const std::string& room = "Room") {
    return tandro::encode(tandro::ClientMsg{tandro::JoinOrCreate{room, 5}});
  }

  // A raw peer connected to the server (the bots polled meanwhile).
  void raw_connect(tandro::RawPeer& peer, const std::vector<Bot*>& bots) {
    ASSERT_TRUE(peer.connect("127.0.0.1", net().port()));
    ASSERT_TRUE(net().pump(bots, [&] { return peer.connected(); }, 4.0, {&peer}));
  }
  // Says Hello and waits for the Welcome: the peer's player id (0, and the test failed, without one).
  std::uint16_t raw_hello(tandro::RawPeer& peer, const std::vector<Bot*>& bots) {
    const std::size_t before = peer.received.size();
    peer.send(hello_bytes(), true);
    if (!net().pump(bots, [&] { return peer.received.size() > before; }, 4.0, {&peer})) {
      ADD_FAILURE() << "no answer to Hello";
      return 0;
    }
    tandro::ServerMsg m;
    std::string why;
    const auto& answer = peer.received[before];
    if (!tandro::decode_server(answer.data(), answer.size(), m, why) || !std::holds_alternative<tandro::Welcome>(m)) {
      ADD_FAILURE() << "Hello was not welcomed: " << why;
      return 0;
    }
    return std::get<tandro::Welcome>(m).player;
  }
  // Connects, says Hello and joins `room`, waiting for the Joined: the peer's player id.
  std::uint16_t raw_join(tandro::RawPeer& peer, const std::vector<Bot*>& bots, const std::string& room = "Room") {
    raw_connect(peer, bots);
    const std::uint16_t id = peer.connected() ? raw_hello(peer, bots) : 0;
    if (id == 0) return 0;
    peer.send(join_bytes(room), true);
    if (!net().pump(bots, [&] { return peer.received.size() >= 2; }, 4.0, {&peer})) ADD_FAILURE() << "no Joined";
    return id;
  }

 private:
  std::optional<Loopback> net_;
};

}  // namespace tandro_test
