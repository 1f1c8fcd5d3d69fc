/*
 * Runs one ENet connection to a room server as a state machine and mirrors the room it is in.
 * Public calls check the state and queue messages; poll() services ENet, copies each packet and
 * passes it to Impl::message(), which decodes it, updates the mirror and calls the listener.
 * Disconnects, refusals and bad messages go through Impl::close(), which frees the ENet objects
 * and empties the mirror before it reports. Callbacks may call back into the client, so the order
 * of state changes and callbacks matters.
 */
#include "services/tandro/client.h"

#include <enet/enet.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "services/tandro/enet_init.h"

namespace tandro {

namespace {
// Merges several lambdas into one callable for std::visit, which picks by message type; a type
// that no lambda accepts fails to compile.
template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;
}  // namespace

// The texts for InLobby and InRoom differ from the enumerator names, so neither can be derived
// from the other.
const char* state_name(ClientState s) {
  switch (s) {
    case ClientState::Disconnected: return "Disconnected";
    case ClientState::Connecting: return "Connecting";
    case ClientState::Authenticating: return "Authenticating";
    case ClientState::InLobby: return "JoinedLobby";
    case ClientState::Joining: return "Joining";
    case ClientState::InRoom: return "Joined";
    case ClientState::Leaving: return "Leaving";
  }
  return "?";
}

struct Client::Impl {
  ClientListener* listener = nullptr;
  ClientListener none;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  ClientOptions opt;
  ClientState state = ClientState::Disconnected;
  DisconnectCause cause = DisconnectCause::ByClient;
  std::uint16_t id = 0;
  std::string room;
  int max_players = 0;
  std::vector<PlayerInfo> players;
  // Doubles as the list of known remote objects: states and destroy messages for an id missing
  // here are ignored.
  std::unordered_map<std::uint32_t, std::uint16_t> remote_seq;  // remote objects, last seq seen
  std::unordered_set<std::uint32_t> remote_has_state;
  std::unordered_set<std::uint32_t> own;
  std::unordered_map<std::uint32_t, std::uint16_t> own_seq;
  std::uint16_t next_local = 1;
  std::vector<std::uint8_t> scratch;

  ClientListener& L() { return listener ? *listener : none; }

  void send(const ClientMsg& m) {
    if (!peer) return;
    const std::vector<std::uint8_t> b = encode(m);
    ENetPacket* p = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once it is queued; after a failed send it is still ours to free.
    if (enet_peer_send(peer, kChannelReliable, p) != 0) enet_packet_destroy(p);
  }

  // Everything we knew of the room is gone from our side.
  void clear_room() {
    // The ids are copied out and the containers emptied before the first callback, so a listener
    // that looks at the client finds no room, and nothing it does can upset the loop.
    std::vector<std::uint32_t> gone;
    gone.reserve(remote_seq.size());
    for (auto& [oid, s] : remote_seq) gone.push_back(oid);
    remote_seq.clear();
    remote_has_state.clear();
    own.clear();
    own_seq.clear();
    players.clear();
    room.clear();
    max_players = 0;
    for (std::uint32_t oid : gone) L().on_destroyed(oid);
  }

  // Works in any state, but on_disconnected comes only if the client was not already Disconnected.
  // That callback is the last step, so a listener may call connect() from it without the new
  // connection being overwritten here.
  void close(DisconnectCause why, bool tell_server) {
    if (peer) {
      if (tell_server) {
        enet_peer_disconnect(peer, 0);
        // The disconnect is only queued, so it is flushed by hand; the reset below then drops the
        // peer without waiting for the server's answer.
        enet_host_flush(host);
      }
      enet_peer_reset(peer);
      peer = nullptr;
    }
    if (host) {
      enet_host_destroy(host);
      host = nullptr;
    }
    const bool was = state != ClientState::Disconnected;
    clear_room();
    state = ClientState::Disconnected;
    id = 0;
    cause = why;
    if (was) L().on_disconnected(why);
  }

  // A Welcome or Joined that arrives out of turn ends the connection. Notices about players and
  // objects can cross with our own leave_room(), so those that come too late are dropped instead.
  void message(const std::uint8_t* data, std::size_t n) {
    ServerMsg m;
    std::string why;
    if (!decode_server(data, n, m, why)) return close(DisconnectCause::BadServerMessage, true);
    std::visit(Overload{
                   [&](const Welcome& w) {
                     if (state != ClientState::Authenticating) return close(DisconnectCause::BadServerMessage, true);
                     id = w.player;
                     state = ClientState::InLobby;
                     L().on_joined_lobby();
                   },
                   [&](const Refused& r) {
                     close(r.reason == RefuseReason::Version ? DisconnectCause::VersionRefused : DisconnectCause::Refused,
                           false);
                   },
                   [&](const Joined& j) {
                     if (state != ClientState::Joining) return close(DisconnectCause::BadServerMessage, true);
                     room = j.room;
                     max_players = j.max_players;
                     players = j.players;
                     state = ClientState::InRoom;
                     L().on_joined_room();
                   },
                   [&](const JoinFailed& f) {
                     if (state != ClientState::Joining) return;
                     state = ClientState::InLobby;
                     L().on_join_failed(f.reason, f.random);
                   },
                   [&](const PlayerJoined& pj) {
                     if (state != ClientState::InRoom) return;
                     players.push_back(pj.player);
                     L().on_player_joined(pj.player);
                   },
                   [&](const PlayerLeft& pl) {
                     if (state != ClientState::InRoom) return;
                     players.erase(std::remove_if(players.begin(), players.end(),
                                                  [&](const PlayerInfo& p) { return p.id == pl.id; }),
                                   players.end());
                     L().on_player_left(pl.id);
                   },
                   [&](const Nickname& nk) {
                     for (auto& p : players)
                       if (p.id == nk.player.id) p.nickname = nk.player.nickname;
                     L().on_nickname(nk.player);
                   },
                   [&](const Spawned& s) {
                     // Our own objects and repeated announcements are dropped, so the listener
                     // gets one on_spawned per object until that object is destroyed.
                     if (state != ClientState::InRoom || owner_of(s.id) == id || remote_seq.count(s.id)) return;
                     remote_seq[s.id] = 0;
                     L().on_spawned(s);
                   },
                   [&](const Destroyed& d) {
                     if (!remote_seq.erase(d.id)) return;
                     remote_has_state.erase(d.id);
                     L().on_destroyed(d.id);
                   },
                   [&](const State& s) {
                     auto it = remote_seq.find(s.id);
                     if (state != ClientState::InRoom || it == remote_seq.end()) return;
                     const bool first = remote_has_state.insert(s.id).second;
                     // The first state skips this test because the 0 stored at spawn was never
                     // received from anyone: an object first heard of at number 40000 is taken as
                     // it is.
                     if (!first && !seq_newer(s.seq, it->second)) return;
                     it->second = s.seq;
                     L().on_state(s.id, s.data.data(), s.data.size());
                   },
                   [&](const Left&) {
                     if (state != ClientState::Leaving) return;
                     state = ClientState::InLobby;
                     L().on_left_room();
                   },
               },
               m);
  }
};

Client::Client() : impl_(std::make_unique<Impl>()) {}
Client::~Client() {
  // Detached first, so that the closing callbacks do not reach a listener that may be half
  // destroyed, as when it owns this client.
  impl_->listener = nullptr;
  impl_->close(DisconnectCause::ByClient, true);
}

void Client::set_listener(ClientListener* l) { impl_->listener = l; }

bool Client::connect(const std::string& host, std::uint16_t port, const ClientOptions& options) {
  impl_->close(DisconnectCause::ByClient, true);
  if (!enet_ready()) return false;
  ENetAddress a;
  if (enet_address_set_host(&a, host.c_str()) != 0) {
    impl_->cause = DisconnectCause::ConnectFailed;
    return false;
  }
  a.port = port;
  impl_->host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!impl_->host) {
    impl_->cause = DisconnectCause::ConnectFailed;
    return false;
  }
  impl_->host->maximumPacketSize = kMaxMessage * 2;
  impl_->peer = enet_host_connect(impl_->host, &a, kChannels, 0);
  if (!impl_->peer) {
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
    impl_->cause = DisconnectCause::ConnectFailed;
    return false;
  }
  // A server that never answers is given up after connect_timeout_ms.
  enet_peer_timeout(impl_->peer, 0, options.connect_timeout_ms, options.connect_timeout_ms);
  impl_->opt = options;
  impl_->state = ClientState::Connecting;
  // Numbering restarts here and not on entering a room, so objects spawned in a second room carry
  // on from the first room's numbers.
  impl_->next_local = 1;
  return true;
}

void Client::disconnect() { impl_->close(DisconnectCause::ByClient, true); }

void Client::poll() {
  Impl& I = *impl_;
  ENetEvent ev;
  // The host is tested on each turn because a callback can close the client and destroy it. The
  // timeout of 0 keeps the call from waiting.
  while (I.host && enet_host_service(I.host, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        I.state = ClientState::Authenticating;
        enet_peer_timeout(I.peer, 0, I.opt.timeout_ms, I.opt.timeout_ms);
        Hello h;
        h.app = I.opt.app;
        h.game_version = I.opt.game_version;
        h.nickname = valid_text(I.opt.nickname, kMaxNickname) ? I.opt.nickname : "Player";
        I.send(h);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        // Copy out: a callback may disconnect, which destroys the host and its packets.
        I.scratch.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
        enet_packet_destroy(ev.packet);
        I.message(I.scratch.data(), I.scratch.size());
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // ENet reports a failed attempt and a lost connection by the same event; the state tells
        // them apart and must be read before close() changes it.
        const bool never_up = I.state == ClientState::Connecting;
        I.peer = nullptr;  // ENet has reset it already
        I.close(never_up ? DisconnectCause::ConnectFailed : DisconnectCause::LostConnection, false);
        break;
      }
      default:
        break;
    }
  }
  // Sends what the callbacks queued now rather than at the next poll().
  if (I.host) enet_host_flush(I.host);
}

void Client::join_or_create(const std::string& room, int max_players) {
  if (impl_->state != ClientState::InLobby) return;
  // Set at once, so a second request made before the answer is ignored.
  impl_->state = ClientState::Joining;
  // Clamped before the narrowing, since 256 cast straight to eight bits would become 0.
  impl_->send(JoinOrCreate{room, static_cast<std::uint8_t>(std::clamp(max_players, 1, kMaxRoomPlayers))});
}

void Client::create_room(int max_players) {
  if (impl_->state != ClientState::InLobby) return;
  impl_->state = ClientState::Joining;
  impl_->send(CreateRoom{static_cast<std::uint8_t>(std::clamp(max_players, 0, kMaxRoomPlayers))});
}

void Client::join_random() {
  if (impl_->state != ClientState::InLobby) return;
  impl_->state = ClientState::Joining;
  impl_->send(JoinRandom{});
}

void Client::leave_room() {
  if (impl_->state != ClientState::InRoom) return;
  impl_->send(LeaveRoom{});
  // From here late player and state messages fail the checks in message(), and emptying remote_seq
  // makes late Destroyed ones do nothing.
  impl_->state = ClientState::Leaving;
  // Our view of the room ends now; the server's answer only confirms it.
  std::vector<std::uint32_t> gone;
  for (auto& [oid, s] : impl_->remote_seq) gone.push_back(oid);
  impl_->remote_seq.clear();
  impl_->remote_has_state.clear();
  impl_->own.clear();
  impl_->players.clear();
  for (std::uint32_t oid : gone) impl_->L().on_destroyed(oid);
}

void Client::set_nickname(const std::string& nickname) {
  if (!valid_text(nickname, kMaxNickname)) return;
  impl_->opt.nickname = nickname;
  // Our own entry changes at once, without waiting for the server. While Connecting the name is
  // only stored and goes out later with the Hello.
  for (auto& p : impl_->players)
    if (p.id == impl_->id) p.nickname = nickname;
  if (connected()) impl_->send(SetNickname{nickname});
}

std::uint32_t Client::spawn(const std::string& templ, const Vec3f& position, const Quatf& rotation,
                            std::uint8_t group) {
  Impl& I = *impl_;
  if (I.state != ClientState::InRoom || static_cast<int>(I.own.size()) >= max_objects || !valid_text(templ, kMaxName))
    return 0;
  std::uint32_t id = 0;
  // The player id fills the upper 16 bits and the local number the lower: player 3 with number 1
  // gives 0x00030001, or 196609. Numbers still in use after a wrap are passed over, and 65535
  // tries cover each nonzero number once.
  for (int tries = 0; tries < 65535 && id == 0; ++tries) {
    const std::uint32_t candidate = (static_cast<std::uint32_t>(I.id) << 16) | I.next_local;
    if (++I.next_local == 0) I.next_local = 1;
    if (!I.own.count(candidate)) id = candidate;
  }
  I.own.insert(id);
  I.send(Spawn{id, templ, position, rotation, group});
  return id;
}

void Client::destroy(std::uint32_t id) {
  if (!impl_->own.erase(id)) return;
  impl_->own_seq.erase(id);
  impl_->send(Destroy{id});
}

void Client::send_state(std::uint32_t id, const std::uint8_t* data, std::size_t n) {
  Impl& I = *impl_;
  if (I.state != ClientState::InRoom || !I.own.count(id) || n > kMaxState || !I.peer) return;
  // Starts at 1 for a new object and wraps from 65535 to 0.
  const std::uint16_t seq = ++I.own_seq[id];
  encode_state(id, seq, data, n, I.scratch);
  ENetPacket* p = enet_packet_create(I.scratch.data(), I.scratch.size(), 0);
  if (enet_peer_send(I.peer, kChannelState, p) != 0) enet_packet_destroy(p);
}

ClientState Client::state() const { return impl_->state; }
bool Client::connected() const {
  const ClientState s = impl_->state;
  return s != ClientState::Disconnected && s != ClientState::Connecting && s != ClientState::Authenticating;
}
std::uint16_t Client::player_id() const { return impl_->id; }
const std::string& Client::room_name() const { return impl_->room; }
int Client::max_players() const { return impl_->max_players; }
const std::vector<PlayerInfo>& Client::players() const { return impl_->players; }
int Client::player_count() const { return static_cast<int>(impl_->players.size()); }
// ENet's running average, not the latest single measurement; 0 without a peer.
int Client::round_trip_ms() const { return impl_->peer ? static_cast<int>(impl_->peer->roundTripTime) : 0; }
const std::string& Client::nickname() const { return impl_->opt.nickname; }
DisconnectCause Client::last_cause() const { return impl_->cause; }

}  // namespace tandro
