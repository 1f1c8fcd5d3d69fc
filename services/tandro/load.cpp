/*
 * Measures how a relay server carries a stream of small states, with the server on its own thread
 * and the bots on the calling thread. The target is either the real Server or BareRelay, which
 * gives a figure to compare against. Each packet starts with its send time, which Stats reads on
 * arrival; both ends share one process and one steady clock, so the difference is the latency.
 * run_load() connects, streams, drains and stops the server, in that order.
 */
#include "services/tandro/load.h"

#include <enet/enet.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "services/tandro/client.h"
#include "services/tandro/enet_init.h"
#include "services/tandro/raw_peer.h"
#include "services/tandro/server.h"

namespace tandro {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// CPU time the thread has used so far, or 0 if its clock cannot be had. The thread must not have
// been joined yet.
double thread_cpu_seconds(std::thread& t) {
  clockid_t id;
  if (pthread_getcpuclockid(t.native_handle(), &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The reference: ENet and nothing else. Peers are grouped by connection order into rooms of
// room_size, and each packet goes on, as it came, to the rest of its room.
class BareRelay {
 public:
  BareRelay(int room_size, std::size_t slots) : room_size_(room_size), slots_(slots) {}
  ~BareRelay() {
    if (host_) enet_host_destroy(host_);
  }
  bool start() {
    if (!enet_ready()) return false;
    ENetAddress a;
    enet_address_set_host(&a, "127.0.0.1");
    // Port 0 lets the system choose a free port, which is read back from the socket below.
    a.port = 0;
    host_ = enet_host_create(&a, slots_, 2, 0, 0);
    if (!host_) return false;
    ENetAddress b;
    enet_socket_get_address(host_->socket, &b);
    port_ = b.port;
    return true;
  }
  std::uint16_t port() const { return port_; }
  void run(const std::atomic<bool>& stop) {
    ENetEvent ev;
    while (!stop) {
      // Only the first call of a batch may wait, up to 10 ms; the rest take what is already there.
      // An idle relay therefore notices stop within about 10 ms.
      std::uint32_t wait = 10;
      while (enet_host_service(host_, &ev, wait) > 0) {
        wait = 0;
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          // With room_size 4 the sixth peer has i = 5 and goes to room 1. room_size must not be 0.
          const std::size_t i = joined_++;
          rooms_.resize(i / room_size_ + 1);
          rooms_[i / room_size_].push_back(ev.peer);
          room_of_[ev.peer] = i / room_size_;
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          for (ENetPeer* q : rooms_[room_of_[ev.peer]])
            if (q != ev.peer) enet_peer_send(q, ev.channelID, ev.packet);
          // Each successful send adds a reference, and ENet frees the packet with the last one. A
          // count of 0 means nobody took it, as in a room of one, so it is freed here.
          if (ev.packet->referenceCount == 0) enet_packet_destroy(ev.packet);
        }
      }
      enet_host_flush(host_);
    }
  }

 private:
  int room_size_;
  std::size_t slots_;
  ENetHost* host_ = nullptr;
  std::uint16_t port_ = 0;
  std::size_t joined_ = 0;
  std::vector<std::vector<ENetPeer*>> rooms_;
  std::unordered_map<ENetPeer*, std::size_t> room_of_;
};

struct Stats {
  std::vector<double> latencies;
  std::uint64_t received = 0, late = 0;
  double late_ms = 100;
  void arrived(const std::uint8_t* d, std::size_t n) {
    if (n < 8) return;
    std::int64_t stamp;
    std::memcpy(&stamp, d, 8);
    const double ms = static_cast<double>(now_ns() - stamp) * 1e-6;
    ++received;
    if (ms > late_ms) ++late;
    // The cap bounds memory; received and late go on counting past it.
    if (latencies.size() < 2000000) latencies.push_back(ms);
  }
};

struct TandroBot : ClientListener {
  Client client;
  Stats* stats = nullptr;
  std::uint32_t object = 0;
  bool joined = false;
  void on_joined_room() override { joined = true; }
  void on_state(std::uint32_t, const std::uint8_t* d, std::size_t n) override { stats->arrived(d, n); }
};

}  // namespace

LoadResult run_load(const LoadOptions& o) {
  LoadResult r;
  Stats stats;
  stats.late_ms = o.late_ms;
  std::atomic<bool> stop{false};
  std::thread server_thread;
  std::unique_ptr<Server> server;
  std::unique_ptr<BareRelay> bare;
  std::uint16_t port = 0;
  if (o.bare) {
    // As many ENet peer slots as the Tandro server makes for the same load (ENet walks them all).
    bare = std::make_unique<BareRelay>(o.room_size, static_cast<std::size_t>(std::max(256, o.bots + 8)) + 8);
    if (!bare->start()) return r;
    port = bare->port();
    // The thread uses locals of this function by reference, so it must be joined before they go.
    server_thread = std::thread([&] { bare->run(stop); });
  } else {
    ServerConfig cfg;
    cfg.port = 0;
    cfg.max_peers = std::max(256, o.bots + 8);
    cfg.max_rooms = o.bots;
    cfg.log_level = LogLevel::Error;
    server = std::make_unique<Server>(cfg);
    std::string err;
    if (!server->start(err)) return r;
    port = server->port();
    server_thread = std::thread([&] { server->run(stop); });
  }

  std::vector<std::unique_ptr<TandroBot>> bots;
  std::vector<std::unique_ptr<RawPeer>> raws;
  const auto connect_deadline = Clock::now() + std::chrono::seconds(15);
  if (o.bare) {
    for (int i = 0; i < o.bots; ++i) {
      raws.push_back(std::make_unique<RawPeer>());
      raws.back()->connect("127.0.0.1", port);
      // Connect one at a time so that the relay groups them in this order.
      while (!raws.back()->connected() && Clock::now() < connect_deadline) {
        raws.back()->poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    for (auto& p : raws) r.connected += p->connected() ? 1 : 0;
  } else {
    for (int i = 0; i < o.bots; ++i) {
      auto b = std::make_unique<TandroBot>();
      b->stats = &stats;
      // The client keeps this pointer, so the bots are held by unique_ptr and stay put when the
      // vector grows.
      b->client.set_listener(b.get());
      ClientOptions co;
      co.nickname = "bot" + std::to_string(i);
      b->client.connect("127.0.0.1", port, co);
      bots.push_back(std::move(b));
    }
    // Rooms of room_size, by name, joined in order.
    bool all = false;
    // One request per bot: a failed join puts the client back in InLobby, and without this flag it
    // would ask again on every round.
    std::vector<bool> asked(bots.size(), false);
    while (!all && Clock::now() < connect_deadline) {
      all = true;
      for (std::size_t i = 0; i < bots.size(); ++i) {
        TandroBot& b = *bots[i];
        b.client.poll();
        if (b.client.state() == ClientState::InLobby && !asked[i]) {
          asked[i] = true;
          // Integer division makes the groups: with room_size 4, bots 0 to 3 name load-0 and bot 5
          // names load-1.
          b.client.join_or_create("load-" + std::to_string(i / o.room_size), o.room_size);
        }
        if (b.joined && b.object == 0) b.object = b.client.spawn("LoadCar", {0, 0, 0}, {0, 0, 0, 1}, 0);
        // A bot is ready once it has an object, so the loop ends when every bot has joined and
        // spawned, or at the deadline.
        all = all && b.object != 0;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (auto& b : bots) r.connected += b->object ? 1 : 0;
    // Let the spawns reach everyone before the clock starts.
    const auto settle = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < settle) {
      for (auto& b : bots) b->client.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Stream: every bot sends at hz, spread evenly over the period.
  std::vector<std::uint8_t> payload(static_cast<std::size_t>(std::max(8, o.payload)), 0x5A);
  const int n = o.bare ? static_cast<int>(raws.size()) : static_cast<int>(bots.size());
  const double period = 1.0 / o.hz;
  std::vector<double> next(n);
  const auto t0 = Clock::now();
  // At 20 Hz with 10 bots the period is 0.05 s and bot 3 first sends at 0.015 s, so the sends do
  // not bunch together.
  for (int i = 0; i < n; ++i) next[i] = period * i / n;
  const double cpu0 = thread_cpu_seconds(server_thread);
  const std::uint64_t before = stats.received;
  for (;;) {
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    if (t >= o.seconds) break;
    for (int i = 0; i < n; ++i) {
      if (t >= next[i]) {
        // Moves on from the planned time, not from now, so a slow pass is made up for and the
        // average rate holds.
        next[i] += period;
        const std::int64_t stamp = now_ns();
        std::memcpy(payload.data(), &stamp, 8);
        if (o.bare) {
          raws[i]->send(payload, false);
        } else {
          bots[i]->client.send_state(bots[i]->object, payload.data(), payload.size());
        }
        ++r.sent;
      }
      if (o.bare) {
        raws[i]->poll();
        for (auto& m : raws[i]->received) stats.arrived(m.data(), m.size());
        raws[i]->received.clear();
      } else {
        bots[i]->client.poll();
      }
    }
    // This pause and the length of a pass are part of the measured latency, as packets are seen
    // only when a bot is polled.
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Read before the drain, and before the join, after which the thread's clock is gone.
  r.server_cpu_s = thread_cpu_seconds(server_thread) - cpu0;
  r.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
  // Drain what is still on its way (not counted as server time).
  const auto drain = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < drain) {
    for (int i = 0; i < n; ++i) {
      if (o.bare) {
        raws[i]->poll();
        for (auto& m : raws[i]->received) stats.arrived(m.data(), m.size());
        raws[i]->received.clear();
      } else {
        bots[i]->client.poll();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  server_thread.join();

  // Each state goes to the others of its room (the last room may be smaller).
  const int full_rooms = n / o.room_size, rest = n % o.room_size;
  const double per_bot_sends = n ? static_cast<double>(r.sent) / n : 0;
  // With 10 bots in rooms of 4 there are two full rooms and 2 bots over: 2 * 4 * 3 + 2 * 1 = 26
  // deliveries per round, so 100 sends per bot make 2600. Adding 0.5 rounds to the nearest whole
  // number.
  r.expected = static_cast<std::uint64_t>(per_bot_sends * (full_rooms * o.room_size * (o.room_size - 1) + rest * (rest > 0 ? rest - 1 : 0)) + 0.5);
  r.received = stats.received - before;
  r.late = stats.late;
  auto& L = stats.latencies;
  if (!L.empty()) {
    std::sort(L.begin(), L.end());
    r.latency_median_ms = L[L.size() / 2];
    // With 200 samples this is index 198, and min keeps the index inside the list. The median
    // above takes the upper of the two middle values when the count is even.
    r.latency_p99_ms = L[std::min(L.size() - 1, L.size() * 99 / 100)];
  }
  return r;
}

}  // namespace tandro
