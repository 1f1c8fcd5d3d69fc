#pragma once
// The Tandro protocol, version 1: the messages between a client and the room server and their
// checked decoding. Every message is one ENet packet: a kind byte, then the kind's fields (each
// message struct below names its kind in kKind; protocol.cpp lists its fields once, for both the
// encoder and the decoder).
//
//   channel 0 (reliable, ordered): the handshake and every room operation, spawns, destroys,
//                                  player events and a late joiner's stored states
//   channel 1 (unreliable, sequenced): per-object states, owner -> server -> the room's others
//
// A client's first message is Hello (magic "TNDR", protocol version, application identity, game
// version, nickname). The server answers Welcome (the client's player id; the client is then in
// the lobby of its (application, game version)) or Refused. Clients of different applications or
// game versions never see each other's rooms.
//
// Object ids are chosen by their owner: the high 16 bits are the owner's player id, the low 16 a
// number of its own (not 0), so the server checks ownership from the id alone and an owner can
// stream before the server has answered. The server keeps each object's last state and hands it,
// after the object's Spawned, to players who join later.
//
// Decoders check everything before a caller sees it: the kind, the exact size, counts, text
// lengths and characters, finite and bounded numbers. A false answer says why in `why`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tandro {

constexpr std::uint32_t kMagic = 0x524E4454;  // "TNDR" little-endian
constexpr std::uint16_t kProtocolVersion = 1;
constexpr std::size_t kMaxName = 32;       // room, template, application, game version (bytes)
constexpr std::size_t kMaxNickname = 24;   // bytes
constexpr std::size_t kMaxState = 256;     // bytes of one object state
constexpr std::size_t kMaxMessage = 512;   // bytes of any message
constexpr int kMaxRoomPlayers = 16;
constexpr float kMaxCoordinate = 1.0e6f;   // metres from the origin
constexpr int kChannelReliable = 0;
constexpr int kChannelState = 1;
constexpr int kChannels = 2;

enum class Kind : std::uint8_t {
  // client -> server
  Hello = 1,
  JoinOrCreate = 2,
  CreateRoom = 3,
  JoinRandom = 4,
  LeaveRoom = 5,
  Spawn = 6,
  Destroy = 7,
  State = 8,  // both ways, same layout: the server relays the owner's packet as it came
  SetNickname = 9,
  // server -> client
  Welcome = 101,
  Refused = 102,
  Joined = 103,
  JoinFailed = 104,
  PlayerJoined = 105,
  PlayerLeft = 106,
  Spawned = 107,
  Destroyed = 108,
  Nickname = 110,
  Left = 111,
};

enum class RefuseReason : std::uint8_t { Version = 1, Full = 2, BadHello = 3 };
enum class JoinFailure : std::uint8_t { Full = 1, NoRandomRoom = 2, TooManyRooms = 3, BadName = 4 };

using Vec3f = std::array<float, 3>;
using Quatf = std::array<float, 4>;  // x, y, z, w

inline std::uint16_t owner_of(std::uint32_t object_id) { return static_cast<std::uint16_t>(object_id >> 16); }

// --- client -> server ---
struct Hello {
  static constexpr Kind kKind = Kind::Hello;
  std::uint32_t magic = kMagic;
  std::uint16_t version = kProtocolVersion;
  std::string app, game_version, nickname;
};
struct JoinOrCreate {
  static constexpr Kind kKind = Kind::JoinOrCreate;
  std::string room;
  std::uint8_t max_players = 0;  // 1..kMaxRoomPlayers
};
struct CreateRoom {
  static constexpr Kind kKind = Kind::CreateRoom;
  std::uint8_t max_players = 0;  // 0: the server's default
};
struct JoinRandom {
  static constexpr Kind kKind = Kind::JoinRandom;
};
struct LeaveRoom {
  static constexpr Kind kKind = Kind::LeaveRoom;
};
struct Spawn {
  static constexpr Kind kKind = Kind::Spawn;
  std::uint32_t id = 0;
  std::string templ;
  Vec3f position{};
  Quatf rotation{0, 0, 0, 1};
  std::uint8_t group = 0;
};
struct Destroy {
  static constexpr Kind kKind = Kind::Destroy;
  std::uint32_t id = 0;
};
struct State {
  static constexpr Kind kKind = Kind::State;
  std::uint32_t id = 0;
  std::uint16_t seq = 0;
  std::vector<std::uint8_t> data;  // at most kMaxState bytes
};
struct SetNickname {
  static constexpr Kind kKind = Kind::SetNickname;
  std::string nickname;
};
using ClientMsg = std::variant<Hello, JoinOrCreate, CreateRoom, JoinRandom, LeaveRoom, Spawn, Destroy, State, SetNickname>;

// --- server -> client ---
struct Welcome {
  static constexpr Kind kKind = Kind::Welcome;
  std::uint16_t player = 0;
};
struct Refused {
  static constexpr Kind kKind = Kind::Refused;
  RefuseReason reason = RefuseReason::Version;
};
struct PlayerInfo {
  std::uint16_t id = 0;
  std::string nickname;
};
struct Joined {
  static constexpr Kind kKind = Kind::Joined;
  std::string room;
  std::uint8_t max_players = 0;
  std::vector<PlayerInfo> players;  // everyone in the room, the joiner included
};
struct JoinFailed {
  static constexpr Kind kKind = Kind::JoinFailed;
  JoinFailure reason = JoinFailure::Full;
  bool random = false;  // the answer to a random join
};
struct PlayerJoined {
  static constexpr Kind kKind = Kind::PlayerJoined;
  PlayerInfo player;
};
struct PlayerLeft {
  static constexpr Kind kKind = Kind::PlayerLeft;
  std::uint16_t id = 0;
};
struct Spawned {
  static constexpr Kind kKind = Kind::Spawned;
  std::uint32_t id = 0;
  std::string templ;
  Vec3f position{};
  Quatf rotation{0, 0, 0, 1};
  std::uint8_t group = 0;
};
struct Destroyed {
  static constexpr Kind kKind = Kind::Destroyed;
  std::uint32_t id = 0;
};
struct Nickname {
  static constexpr Kind kKind = Kind::Nickname;
  PlayerInfo player;
};
struct Left {
  static constexpr Kind kKind = Kind::Left;
};
using ServerMsg = std::variant<Welcome, Refused, Joined, JoinFailed, PlayerJoined, PlayerLeft, Spawned, Destroyed, State,
                               Nickname, Left>;

std::vector<std::uint8_t> encode(const ClientMsg& m);
std::vector<std::uint8_t> encode(const ServerMsg& m);
// The State message header is 7 bytes (kind, id, seq); the data follows to the end.
constexpr std::size_t kStateHeader = 7;
void encode_state(std::uint32_t id, std::uint16_t seq, const std::uint8_t* data, std::size_t n,
                  std::vector<std::uint8_t>& out);

bool decode_client(const std::uint8_t* p, std::size_t n, ClientMsg& out, std::string& why);
bool decode_server(const std::uint8_t* p, std::size_t n, ServerMsg& out, std::string& why);
// The State fast path the server relays with: checks like decode_client, without copying the data.
bool decode_state_header(const std::uint8_t* p, std::size_t n, std::uint32_t& id, std::uint16_t& seq, std::string& why);

// Printable ASCII (space to tilde), 1..max bytes; names also refuse leading or trailing spaces.
bool valid_text(const std::string& s, std::size_t max);
// a is newer than b in 16-bit wrap-around order.
inline bool seq_newer(std::uint16_t a, std::uint16_t b) { return a != b && static_cast<std::uint16_t>(a - b) < 0x8000; }

}  // namespace tandro
