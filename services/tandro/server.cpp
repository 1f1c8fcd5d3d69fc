/*
 * Runs the rooms on one ENet host. service() pulls events and handle() passes them on: a
 * connection gets a Peer record, a packet goes through the budget check and then either to
 * relay_state() or through decoding to a handler, and a disconnection ends in forget(). Handlers
 * change the peer and room tables and queue the answers, which ENet sends when service() flushes.
 * The tables have no lock and belong to the servicing thread; the atomic counters are there for
 * other threads to read. A handler that calls drop() or forget() destroys the Peer, so it must
 * return without touching it again.
 */
#include "services/tandro/server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "services/tandro/enet_init.h"
#include "services/tandro/protocol.h"

namespace tandro {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the handler by the message's
// type. An alternative of ClientMsg without a handler does not compile, which is why State has an
// empty one below.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

std::string address_text(const ENetAddress& a) {
  char host[64] = "?";
  enet_address_get_host_ip(&a, host, sizeof host);
  return std::string(host) + ":" + std::to_string(a.port);
}

}  // namespace

// The peers map owns the Peer records and the rooms map owns the Rooms; by_id, Room::members,
// Peer::room and ENetPeer::data are plain pointers into them. Whoever removes a record must first
// clear the pointers to it, which forget() and leave_room() do.
struct Server::Impl {
  struct Room;
  struct Peer {
    ENetPeer* enet = nullptr;
    std::string address;
    std::uint16_t id = 0;  // 0 until the Hello is accepted
    std::string lobby;     // application + '\n' + game version
    std::string nickname;
    Room* room = nullptr;
    // Counts the peer's objects in its current room, for the per-player limit. It must change
    // together with Room::objects: up in spawn(), down on Destroy, and back to 0 on leaving.
    int objects = 0;
    double tokens = 0, bytes = 0, last_refill = 0;
  };
  struct Object {
    std::uint16_t owner = 0;
    Spawned spawn;
    std::vector<std::uint8_t> last;  // the last State message as relayed (empty: none yet)
    std::uint16_t seq = 0;
  };
  struct Room {
    std::string lobby, name;
    int max_players = 0;
    std::vector<Peer*> members;
    std::unordered_map<std::uint32_t, Object> objects;
  };

  ServerConfig cfg;
  ENetHost* host = nullptr;
  std::unordered_map<ENetPeer*, std::unique_ptr<Peer>> peers;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Room>> rooms;  // (lobby, name)
  std::unordered_map<std::uint16_t, Peer*> by_id;
  std::uint16_t next_id = 1;
  std::uint64_t next_room_number = 1;
  // Peers whose Hello was accepted. The max_peers cap is tested against this and not against
  // peers.size(), which also counts connections still before their handshake.
  int welcomed = 0;
  std::atomic<int> n_rooms{0}, n_peers{0};
  std::atomic<std::uint64_t> packets_in{0}, packets_out{0}, dropped{0};

  void log(LogLevel level, const std::string& text) {
    // A higher level is more detailed: at Info (1), Error (0) and Info lines pass and Debug (2)
    // lines are skipped.
    if (level > cfg.log_level) return;
    if (cfg.log) {
      cfg.log(level, text);
      return;
    }
    // The mutex is static, so several servers in one process share it when they write to stderr. A
    // configured log function is called without it.
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    std::fprintf(stderr, "tandro-server: %s\n", text.c_str());
  }

  std::string who(const Peer& p) const {
    return "peer " + std::to_string(p.id) + " (" + p.address + ")";
  }

  // --- sending ---
  void send_packet(Peer& to, ENetPacket* packet, int channel) {
    // ENet adds a reference to the packet when it queues it and returns nonzero when it does not.
    // The packet is not freed here because the caller may be sending the same one to more peers.
    if (enet_peer_send(to.enet, static_cast<enet_uint8>(channel), packet) == 0)
      packets_out.fetch_add(1, std::memory_order_relaxed);
  }
  void send(Peer& to, const ServerMsg& m) {
    const std::vector<std::uint8_t> bytes = encode(m);
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    send_packet(to, p, kChannelReliable);
    // A count of zero means that no queue took the packet, so it is still ours to free. Otherwise
    // ENet frees it with its last reference.
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }
  void send_others(Room& room, const Peer* except, const ServerMsg& m) {
    bool anyone = false;
    // Looks for a receiver first, so that a player alone in a room costs no encoding or packet.
    // After that, one packet is shared by all receivers.
    for (Peer* q : room.members) anyone = anyone || q != except;
    if (!anyone) return;
    const std::vector<std::uint8_t> bytes = encode(m);
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    for (Peer* q : room.members)
      if (q != except) send_packet(*q, p, kChannelReliable);
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }

  // --- peers ---
  void connected(ENetPeer* ep) {
    auto p = std::make_unique<Peer>();
    p->enet = ep;
    p->address = address_text(ep->address);
    // Both budgets start full, so a new peer may send its burst at once.
    p->tokens = cfg.message_burst;
    p->bytes = cfg.bytes_per_second;
    p->last_refill = host->serviceTime * 1e-3;
    // Lets handle() find the Peer directly from an event. forget() sets it back to null, and
    // packets that still arrive for that connection are then ignored.
    ep->data = p.get();
    enet_peer_timeout(ep, 0, cfg.timeout_ms, cfg.timeout_ms);
    log(LogLevel::Debug, "connection from " + p->address);
    peers[ep] = std::move(p);
    n_peers = static_cast<int>(peers.size());
  }

  void forget(Peer& p) {
    // Must come first: leaving needs p.id to find the peer's objects and takes the pointer to p
    // out of the room's members. The last erase frees p itself.
    leave_room(p, false);
    if (p.id) {
      by_id.erase(p.id);
      --welcomed;
    }
    p.enet->data = nullptr;
    peers.erase(p.enet);
    n_peers = static_cast<int>(peers.size());
  }

  // A message failed a check: this peer alone goes, with one line saying why.
  void drop(Peer& p, const std::string& why) {
    log(LogLevel::Error, who(p) + " dropped: " + why);
    ++dropped;
    // Kept aside because forget() destroys p. The immediate disconnect raises no event on this
    // side, so the cleanup has to be done here.
    ENetPeer* ep = p.enet;
    forget(p);
    enet_peer_disconnect_now(ep, 1);
  }

  bool within_budget(Peer& p, std::size_t size) {
    // ENet's own clock of this service call (ms): no clock read per message.
    const double t = host->serviceTime * 1e-3;
    // Messages handled in the same service call see dt = 0 and only spend. With the default 200 a
    // second and burst of 400, a full bucket passes 400 messages at once and fails the 401st at
    // -1; half a second of quiet gives back 100. The byte budget works the same way and holds at
    // most one second's worth.
    const double dt = t - p.last_refill;
    p.last_refill = t;
    p.tokens = std::min(cfg.message_burst, p.tokens + dt * cfg.messages_per_second);
    p.bytes = std::min(cfg.bytes_per_second, p.bytes + dt * cfg.bytes_per_second);
    p.tokens -= 1;
    p.bytes -= static_cast<double>(size);
    return p.tokens >= 0 && p.bytes >= 0;
  }

  std::uint16_t allocate_id() {
    // Walks on from the last id given, so a freed id is not reused until the counter has gone
    // round. After 65535 the counter wraps to 0 and is moved to 1, because 0 marks a peer without
    // a handshake. The loop is long enough to try every id; 0 is returned when all are taken.
    for (int tries = 0; tries < 65536; ++tries) {
      const std::uint16_t id = next_id++;
      if (next_id == 0) next_id = 1;
      if (id != 0 && !by_id.count(id)) return id;
    }
    return 0;
  }

  // --- rooms ---
  void join(Peer& p, Room& room) {
    // Added before the list is built, so that Joined includes the joiner. Joined is queued ahead
    // of the Spawned messages, so the client knows its room before it hears of objects.
    room.members.push_back(&p);
    p.room = &room;
    Joined j;
    j.room = room.name;
    j.max_players = static_cast<std::uint8_t>(room.max_players);
    for (Peer* q : room.members) j.players.push_back({q->id, q->nickname});
    send(p, j);
    send_others(room, &p, PlayerJoined{{p.id, p.nickname}});
    // The late joiner gets every object and its last state, in that order, on the ordered channel.
    for (auto& [id, o] : room.objects) {
      send(p, o.spawn);
      if (!o.last.empty()) {
        ENetPacket* pk = enet_packet_create(o.last.data(), o.last.size(), ENET_PACKET_FLAG_RELIABLE);
        send_packet(p, pk, kChannelReliable);
        if (pk->referenceCount == 0) enet_packet_destroy(pk);
      }
    }
    log(LogLevel::Info, who(p) + " joined room '" + room.name + "' (" + std::to_string(room.members.size()) + "/" +
                            std::to_string(room.max_players) + ")");
  }

  void leave_room(Peer& p, bool tell) {
    Room* room = p.room;
    if (!room) return;
    // Removes the peer's objects while it is still a member. The others get each Destroyed before
    // the PlayerLeft, all on the ordered channel. erase() returns the next valid iterator, so the
    // loop advances itself only when it keeps an object.
    for (auto it = room->objects.begin(); it != room->objects.end();) {
      if (it->second.owner == p.id) {
        send_others(*room, &p, Destroyed{it->first});
        it = room->objects.erase(it);
      } else {
        ++it;
      }
    }
    p.objects = 0;
    room->members.erase(std::find(room->members.begin(), room->members.end(), &p));
    p.room = nullptr;
    send_others(*room, &p, PlayerLeft{p.id});
    if (tell) send(p, Left{});
    log(LogLevel::Info, who(p) + " left room '" + room->name + "'");
    if (room->members.empty()) {
      // The braces build a key of copied strings, so the key does not depend on the room being
      // erased. The room pointer is dead after this line, which is why the log line comes before
      // it.
      rooms.erase({room->lobby, room->name});
      n_rooms = static_cast<int>(rooms.size());
    }
  }

  Room* make_room(Peer& p, const std::string& name, int max_players) {
    // Answers the peer itself when the room limit is reached; a null result means the caller has
    // nothing more to send. The new room is empty until the caller joins the peer to it.
    if (static_cast<int>(rooms.size()) >= cfg.max_rooms) {
      send(p, JoinFailed{JoinFailure::TooManyRooms, false});
      return nullptr;
    }
    auto r = std::make_unique<Room>();
    r->lobby = p.lobby;
    r->name = name;
    // With the default cap of 16, a request for 20 gives 16 places, and 0 gives 1.
    r->max_players = std::clamp(max_players, 1, std::min(cfg.max_room_players, kMaxRoomPlayers));
    Room* raw = r.get();
    rooms[{p.lobby, name}] = std::move(r);
    n_rooms = static_cast<int>(rooms.size());
    return raw;
  }

  int room_size(int requested) const { return requested == 0 ? cfg.default_room_players : requested; }

  // --- messages ---
  void received(Peer& p, const ENetEvent& ev) {
    packets_in.fetch_add(1, std::memory_order_relaxed);
    ENetPacket* pk = ev.packet;
    // Charged before any decoding, so a flood costs little work. State messages count against the
    // budget too.
    if (!within_budget(p, pk->dataLength)) return drop(p, "message flood");
    if (pk->dataLength > 0 && pk->data[0] == static_cast<std::uint8_t>(Kind::State)) return relay_state(p, pk);
    ClientMsg m;
    std::string why;
    if (!decode_client(pk->data, pk->dataLength, m, why)) return drop(p, why);
    // A Hello is the one decoded message accepted while the id is 0. States do not pass here, but
    // relay_state() refuses them because such a peer has no room.
    if (p.id == 0 && !std::holds_alternative<Hello>(m)) return drop(p, "message before the handshake");
    std::visit(Overload{
                   [&](const Hello& h) { hello(p, h); },
                   [&](const JoinOrCreate& j) {
                     if (!in_lobby(p)) return;
                     // Leaving comes before the lookup because it can erase the very room that is
                     // asked for. A player alone in "A" who asks for "A" again closes it, finds
                     // nothing and gets a new "A".
                     if (p.room) leave_room(p, false);
                     auto it = rooms.find({p.lobby, j.room});
                     if (it == rooms.end()) {
                       if (Room* r = make_room(p, j.room, j.max_players)) join(p, *r);
                     } else if (static_cast<int>(it->second->members.size()) >= it->second->max_players) {
                       send(p, JoinFailed{JoinFailure::Full, false});
                     } else {
                       join(p, *it->second);
                     }
                   },
                   [&](const CreateRoom& c) {
                     if (!in_lobby(p)) return;
                     if (p.room) leave_room(p, false);
                     std::string name;
                     // Players can pick such names themselves through JoinOrCreate, so numbers
                     // already taken in this lobby are skipped: if "Room-1" exists, "Room-2" is
                     // tried next.
                     do name = "Room-" + std::to_string(next_room_number++);
                     while (rooms.count({p.lobby, name}));
                     if (Room* r = make_room(p, name, room_size(c.max_players))) join(p, *r);
                   },
                   [&](const JoinRandom&) {
                     if (!in_lobby(p)) return;
                     if (p.room) leave_room(p, false);
                     // Takes the first room of the lobby with a free place, in the map's order.
                     // Names compare as text, so "Room-10" comes before "Room-2".
                     for (auto& [key, r] : rooms)
                       if (key.first == p.lobby && static_cast<int>(r->members.size()) < r->max_players)
                         return join(p, *r);
                     send(p, JoinFailed{JoinFailure::NoRandomRoom, true});
                   },
                   [&](const LeaveRoom&) {
                     if (!p.room) return drop(p, "leave outside a room");
                     leave_room(p, true);
                   },
                   [&](const Spawn& s) { spawn(p, s); },
                   [&](const Destroy& d) {
                     if (!p.room) return drop(p, "destroy outside a room");
                     if (owner_of(d.id) != p.id) return drop(p, "destroy of an object it does not own");
                     auto it = p.room->objects.find(d.id);
                     if (it == p.room->objects.end()) return drop(p, "destroy of an unknown object");
                     p.room->objects.erase(it);
                     --p.objects;
                     send_others(*p.room, &p, Destroyed{d.id});
                   },
                   [&](const State&) {},  // taken by relay_state above
                   [&](const SetNickname& n) {
                     p.nickname = n.nickname;
                     if (p.room) send_others(*p.room, &p, Nickname{{p.id, p.nickname}});
                   },
               },
               m);
  }

  bool in_lobby(Peer& p) { return p.id != 0; }

  void hello(Peer& p, const Hello& h) {
    if (p.id != 0) return drop(p, "second handshake");
    if (h.version != kProtocolVersion) {
      log(LogLevel::Info, "refused " + p.address + ": protocol version " + std::to_string(h.version));
      send(p, Refused{RefuseReason::Version});
      // The refusal is already queued, and disconnect_later lets it go out before the connection
      // closes. forget() runs at once, so the later disconnect event finds no record and does
      // nothing.
      ENetPeer* ep = p.enet;
      forget(p);
      enet_peer_disconnect_later(ep, 2);
      return;
    }
    if (welcomed >= cfg.max_peers) {
      send(p, Refused{RefuseReason::Full});
      ENetPeer* ep = p.enet;
      forget(p);
      enet_peer_disconnect_later(ep, 2);
      return;
    }
    p.id = allocate_id();
    if (p.id == 0) return drop(p, "no player id left");
    by_id[p.id] = &p;
    ++welcomed;
    // Checked texts hold printable characters only, so the newline keeps the two parts apart: "ab"
    // with "c" and "a" with "bc" give different lobbies.
    p.lobby = h.app + '\n' + h.game_version;
    p.nickname = h.nickname;
    send(p, Welcome{p.id});
    log(LogLevel::Debug, who(p) + " in lobby " + h.app + " " + h.game_version);
  }

  void spawn(Peer& p, const Spawn& s) {
    if (!p.room) return drop(p, "spawn outside a room");
    if (owner_of(s.id) != p.id) return drop(p, "spawn with another player's object id");
    if (p.room->objects.count(s.id)) return drop(p, "spawn of an object id already in use");
    // At the default limit of 4, the fifth live object drops the peer.
    if (p.objects >= cfg.max_objects_per_player) return drop(p, "too many objects");
    Object o;
    o.owner = p.id;
    o.spawn = Spawned{s.id, s.templ, s.position, s.rotation, s.group};
    ++p.objects;
    // Sent before the object is moved into the room's table, since o.spawn is moved out by the
    // next statement.
    send_others(*p.room, &p, o.spawn);
    p.room->objects.emplace(s.id, std::move(o));
  }

  // The hot path: checked without copying, stored as the object's last state, and the received
  // packet itself sent on to the room's others.
  void relay_state(Peer& p, ENetPacket* pk) {
    std::uint32_t id;
    std::uint16_t seq;
    std::string why;
    if (!decode_state_header(pk->data, pk->dataLength, id, seq, why)) return drop(p, why);
    if (!p.room) return drop(p, "state outside a room");
    if (owner_of(id) != p.id) return drop(p, "state for another player's object");
    auto it = p.room->objects.find(id);
    // A state that was on its way when its object was destroyed: nothing to do.
    if (it == p.room->objects.end()) return;
    Object& o = it->second;
    // The first state is taken whatever its number. After that the order wraps: 2 follows 65535
    // because the 16-bit difference is 3, while 65535 after 2 differs by 65533 and is ignored.
    if (!o.last.empty() && !seq_newer(seq, o.seq)) return;  // older than the one kept
    o.seq = seq;
    // Keeps the whole message, header included, so that join() can send it again as it is.
    o.last.assign(pk->data, pk->data + pk->dataLength);
    for (Peer* q : p.room->members)
      if (q != &p) send_packet(*q, pk, kChannelState);
  }

  void disconnected(ENetPeer* ep) {
    // Peers that were refused have been forgotten already and are not found here.
    auto it = peers.find(ep);
    if (it == peers.end()) return;
    Peer& p = *it->second;
    log(LogLevel::Debug, who(p) + " disconnected");
    forget(p);
  }

  void handle(ENetEvent& ev) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        connected(ev.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        auto* p = static_cast<Peer*>(ev.peer->data);
        if (p) received(*p, ev);
        // ENet hands the received packet over to us. A relayed state may still be queued for other
        // peers, and then ENet frees it after the last send.
        if (ev.packet->referenceCount == 0) enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT:
        disconnected(ev.peer);
        break;
      default:
        break;
    }
  }
};

Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>()) { impl_->cfg = std::move(config); }

Server::~Server() {
  if (impl_->host) {
    for (auto& [ep, p] : impl_->peers) enet_peer_disconnect_now(ep, 0);
    enet_host_destroy(impl_->host);
  }
}

bool Server::start(std::string& error) {
  if (!enet_ready()) {
    error = "ENet could not be initialised";
    return false;
  }
  ENetAddress a;
  if (enet_address_set_host(&a, impl_->cfg.bind_host.c_str()) != 0) {
    error = "unknown host '" + impl_->cfg.bind_host + "'";
    return false;
  }
  a.port = impl_->cfg.port;
  // A few connections over the cap so that the refusal can be said rather than timed out.
  const std::size_t slots = static_cast<std::size_t>(std::max(1, impl_->cfg.max_peers)) + 8;
  // 4095 is the most peers an ENet host accepts. With the default 256 players, 264 slots are
  // opened.
  impl_->host = enet_host_create(&a, std::min<std::size_t>(slots, 4095), kChannels, 0, 0);
  if (!impl_->host) {
    error = "cannot listen on " + impl_->cfg.bind_host + ":" + std::to_string(impl_->cfg.port) + " (in use?)";
    return false;
  }
  // ENet itself turns away packets above 1024 bytes, before they reach the decoder.
  impl_->host->maximumPacketSize = kMaxMessage * 2;
  ENetAddress bound;
  // Reads back the port really bound, so that port() gives the system's choice when the configured
  // port is 0.
  if (enet_socket_get_address(impl_->host->socket, &bound) == 0) impl_->host->address.port = bound.port;
  impl_->log(LogLevel::Info, "listening on " + impl_->cfg.bind_host + ":" + std::to_string(port()));
  return true;
}

void Server::service(std::uint32_t timeout_ms) {
  if (!impl_->host) return;
  ENetEvent ev;
  std::uint32_t wait = timeout_ms;
  while (enet_host_service(impl_->host, &ev, wait) > 0) {
    impl_->handle(ev);
    // Only the first call may wait. Events already there are then drained without delay, and the
    // flush sends the answers now instead of at the next call.
    wait = 0;
  }
  enet_host_flush(impl_->host);
}

void Server::run(const std::atomic<bool>& stop) {
  while (!stop.load()) service(10);
}

std::uint16_t Server::port() const { return impl_->host ? impl_->host->address.port : 0; }

ServerStats Server::stats() const {
  ServerStats s;
  // Copies the atomic counters one by one, so the values need not belong to the same instant. It
  // stays off the maps, which the server's thread may be changing.
  s.rooms = impl_->n_rooms;
  s.peers = impl_->n_peers;
  s.packets_in = impl_->packets_in;
  s.packets_out = impl_->packets_out;
  s.dropped_peers = impl_->dropped;
  return s;
}

const ServerConfig& Server::config() const { return impl_->cfg; }

bool ServerThread::start(ServerConfig config, std::string& error) {
  // Ends a server that is already running, even if the new one then fails to start. Binding
  // happens on the caller's thread, so its error can be returned directly.
  stop();
  auto s = std::make_unique<Server>(std::move(config));
  if (!s->start(error)) return false;
  // Set before the thread begins, because the thread's function uses server_ and stop_.
  server_ = std::move(s);
  stop_ = false;
  thread_ = std::thread([this] { server_->run(stop_); });
  return true;
}

void ServerThread::stop() {
  if (!server_) return;
  stop_ = true;
  // The join must come before the reset, since the thread is still using the server. An idle
  // server sees the flag after its wait of up to 10 ms.
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::uint16_t ServerThread::port() const { return server_ ? server_->port() : 0; }
ServerStats ServerThread::stats() const { return server_ ? server_->stats() : ServerStats{}; }

}  // namespace tandro
