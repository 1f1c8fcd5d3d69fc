#include "services/tandro/protocol.h"

#include <cmath>
#include <concepts>
#include <type_traits>
#include <utility>

#include "services/tandro/wire.h"

// Each message's layout is written once, as a list of its fields in wire order (the `fields`
// overloads below). The same list drives two codecs: Put writes the fields, Get reads them and
// checks each as it comes. So an encoder and its decoder cannot disagree on a field's place or
// size, and a check sits beside the field it guards. State, the per-object stream, keeps its own
// fast path: the server relays it without decoding its data.

namespace tandro {

namespace {

// --- the two codecs --------------------------------------------------------------------------

struct Put {
  Writer& w;
  void u8(std::uint8_t v) { w.u8(v); }
  void object_id(std::uint32_t id) { w.u32(id); }
  void player_id(std::uint16_t id) { w.u16(id); }
  void magic(std::uint32_t v) { w.u32(v); }
  void version(std::uint16_t v) { w.u16(v); }
  void name(const std::string& s, std::size_t /*max*/, const char* /*what*/) { w.str(s); }
  void vec(const Vec3f& v, const char* /*what*/) {
    for (float f : v) w.f32(f);
  }
  void quat(const Quatf& q, const char* /*what*/) {
    for (float f : q) w.f32(f);
  }
  template <class E> void enum8(E e) { w.u8(static_cast<std::uint8_t>(e)); }
  void flag(bool b, const char* /*what*/) { w.u8(b ? 1 : 0); }
  // A u8 count, then the items.
  template <class T, class CountOk, class Item>
  void list(const std::vector<T>& v, CountOk&&, const char* /*what*/, Item&& item) {
    w.u8(static_cast<std::uint8_t>(v.size()));
    for (const T& x : v) item(*this, x);
  }
  template <class Ok> void check(Ok&&, const char* /*what*/) {}
};

// A decode in progress: the first failing check names itself in `why`, and reading goes on to the
// end of the message (a reader past the end reads zeros) so that one finish() answers.
struct Get {
  Reader& r;
  std::string& why;
  bool bad = false;

  void fail(const char* what) {
    if (!bad) why = what;
    bad = true;
  }
  // A check of fields read so far; a truncated message is reported as such instead.
  template <class Ok> void check(Ok&& ok, const char* what) {
    if (r.ok() && !ok()) fail(what);
  }

  void u8(std::uint8_t& v) { v = r.u8(); }
  void object_id(std::uint32_t& id) {
    id = r.u32();
    check([&] { return (id & 0xFFFF) != 0 && owner_of(id) != 0; }, "bad object id");
  }
  void player_id(std::uint16_t& id) {
    id = r.u16();
    check([&] { return id != 0; }, "bad player id");
  }
  void magic(std::uint32_t& v) { v = r.u32(); }
  void version(std::uint16_t& v) { v = r.u16(); }
  void name(std::string& s, std::size_t max, const char* what) {
    s = r.str();
    check([&] { return valid_text(s, max); }, what);
  }
  // Positions and rotations are checked even when cut short: zeros are no rotation.
  void vec(Vec3f& v, const char* what) {
    v = {r.f32(), r.f32(), r.f32()};
    for (float f : v)
      if (!std::isfinite(f) || std::fabs(f) > kMaxCoordinate) fail(what);
  }
  void quat(Quatf& q, const char* what) {
    q = {r.f32(), r.f32(), r.f32(), r.f32()};
    float len2 = 0;
    for (float f : q) {
      if (!std::isfinite(f) || std::fabs(f) > 2.0f) return fail(what);
      len2 += f * f;
    }
    // A rotation is a unit quaternion; allow for rounding on the sender's side.
    if (len2 < 0.81f || len2 > 1.21f) fail(what);
  }
  template <class E> void enum8(E& e) { e = static_cast<E>(r.u8()); }
  void flag(bool& b, const char* what) {
    const std::uint8_t v = r.u8();
    check([&] { return v <= 1; }, what);
    b = v == 1;
  }
  template <class T, class CountOk, class Item>
  void list(std::vector<T>& v, CountOk&& count_ok, const char* what, Item&& item) {
    const std::size_t count = r.u8();
    check([&] { return count_ok(count); }, what);
    for (std::size_t i = 0; i < count && !bad && r.ok(); ++i) item(*this, v.emplace_back());
  }

  bool finish() {
    if (bad) return false;
    if (!r.ok()) return fail("truncated message"), false;
    if (!r.done()) return fail("trailing bytes"), false;
    return true;
  }
};

// --- the messages' fields, in wire order, after the kind byte ---------------------------------

// M is the message (for Get) or a const one (for Put).
template <class M, class... T>
concept OneOf = (std::same_as<std::remove_const_t<M>, T> || ...);

template <class IO, OneOf<PlayerInfo> M> void fields(IO& io, M& m) {
  io.player_id(m.id);
  io.name(m.nickname, kMaxNickname, "bad nickname");
}

// client -> server
template <class IO, OneOf<Hello> M> void fields(IO& io, M& m) {
  io.magic(m.magic);
  io.version(m.version);
  io.check([&] { return m.magic == kMagic; }, "bad magic");
  io.name(m.app, kMaxName, "bad application name");
  io.name(m.game_version, kMaxName, "bad game version");
  io.name(m.nickname, kMaxNickname, "bad nickname");
}
template <class IO, OneOf<JoinOrCreate> M> void fields(IO& io, M& m) {
  io.name(m.room, kMaxName, "bad room name");
  io.u8(m.max_players);
  io.check([&] { return m.max_players >= 1 && m.max_players <= kMaxRoomPlayers; }, "bad room size");
}
template <class IO, OneOf<CreateRoom> M> void fields(IO& io, M& m) {
  io.u8(m.max_players);
  io.check([&] { return m.max_players <= kMaxRoomPlayers; }, "bad room size");
}
template <class IO, OneOf<SetNickname> M> void fields(IO& io, M& m) {
  io.name(m.nickname, kMaxNickname, "bad nickname");
}

// both ways
template <class IO, OneOf<JoinRandom, LeaveRoom, Left> M> void fields(IO&, M&) {}
template <class IO, OneOf<Spawn, Spawned> M> void fields(IO& io, M& m) {
  io.object_id(m.id);
  io.name(m.templ, kMaxName, "bad template name");
  io.vec(m.position, "bad position");
  io.quat(m.rotation, "bad rotation");
  io.u8(m.group);
}
template <class IO, OneOf<Destroy, Destroyed> M> void fields(IO& io, M& m) { io.object_id(m.id); }

// server -> client
template <class IO, OneOf<Welcome> M> void fields(IO& io, M& m) { io.player_id(m.player); }
template <class IO, OneOf<Refused> M> void fields(IO& io, M& m) {
  io.enum8(m.reason);
  io.check([&] { return m.reason >= RefuseReason::Version && m.reason <= RefuseReason::BadHello; }, "bad refusal");
}
template <class IO, OneOf<Joined> M> void fields(IO& io, M& m) {
  io.name(m.room, kMaxName, "bad room name");
  io.u8(m.max_players);
  io.list(
      m.players,
      [&](std::size_t count) {
        return m.max_players >= 1 && m.max_players <= kMaxRoomPlayers && count >= 1 && count <= m.max_players;
      },
      "bad player count", [](auto& item_io, auto& p) { fields(item_io, p); });
}
template <class IO, OneOf<JoinFailed> M> void fields(IO& io, M& m) {
  io.enum8(m.reason);
  io.flag(m.random, "bad join failure");
  io.check([&] { return m.reason >= JoinFailure::Full && m.reason <= JoinFailure::BadName; }, "bad join failure");
}
template <class IO, OneOf<PlayerJoined, Nickname> M> void fields(IO& io, M& m) { fields(io, m.player); }
template <class IO, OneOf<PlayerLeft> M> void fields(IO& io, M& m) { io.player_id(m.id); }

// --- one message, either way ------------------------------------------------------------------

template <class M> void encode_one(Writer& w, const M& m) {
  if constexpr (std::is_same_v<M, State>) {
    encode_state(m.id, m.seq, m.data.data(), m.data.size(), w.data());
  } else {
    w.u8(static_cast<std::uint8_t>(M::kKind));
    Put put{w};
    fields(put, m);
  }
}

template <class M, class Variant>
bool decode_one(const std::uint8_t* p, std::size_t n, Variant& out, std::string& why) {
  M m;
  if constexpr (std::is_same_v<M, State>) {
    if (!decode_state_header(p, n, m.id, m.seq, why)) return false;
    m.data.assign(p + kStateHeader, p + n);
  } else {
    Reader r(p + 1, n - 1);
    Get get{r, why};
    fields(get, m);
    if (!get.finish()) return false;
  }
  out = std::move(m);
  return true;
}

// Decodes p as whichever of the variant's messages its kind byte names.
template <class Variant> bool decode_any(const std::uint8_t* p, std::size_t n, Variant& out, std::string& why) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    const bool known = ((p[0] == static_cast<std::uint8_t>(std::variant_alternative_t<I, Variant>::kKind) &&
                         (ok = decode_one<std::variant_alternative_t<I, Variant>>(p, n, out, why), true)) ||
                        ...);
    if (!known) why = "unknown message kind";
    return ok;
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

}  // namespace

bool valid_text(const std::string& s, std::size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return s.front() != ' ' && s.back() != ' ';
}

void encode_state(std::uint32_t id, std::uint16_t seq, const std::uint8_t* data, std::size_t n,
                  std::vector<std::uint8_t>& out) {
  Writer w;
  w.data().swap(out);
  w.clear();
  w.u8(static_cast<std::uint8_t>(Kind::State));
  w.u32(id);
  w.u16(seq);
  w.bytes(data, n);
  w.data().swap(out);
}

std::vector<std::uint8_t> encode(const ClientMsg& m) {
  Writer w;
  std::visit([&](const auto& x) { encode_one(w, x); }, m);
  return std::move(w.data());
}

std::vector<std::uint8_t> encode(const ServerMsg& m) {
  Writer w;
  std::visit([&](const auto& x) { encode_one(w, x); }, m);
  return std::move(w.data());
}

bool decode_state_header(const std::uint8_t* p, std::size_t n, std::uint32_t& id, std::uint16_t& seq, std::string& why) {
  if (n < kStateHeader) return why = "truncated message", false;
  if (n > kStateHeader + kMaxState) return why = "state too large", false;
  if (p[0] != static_cast<std::uint8_t>(Kind::State)) return why = "not a state", false;
  Reader r(p + 1, 6);
  id = r.u32();
  seq = r.u16();
  if ((id & 0xFFFF) == 0 || owner_of(id) == 0) return why = "bad object id", false;
  return true;
}

bool decode_client(const std::uint8_t* p, std::size_t n, ClientMsg& out, std::string& why) {
  if (n == 0) return why = "empty message", false;
  if (n > kMaxMessage) return why = "message too large", false;
  return decode_any(p, n, out, why);
}

bool decode_server(const std::uint8_t* p, std::size_t n, ServerMsg& out, std::string& why) {
  if (n == 0) return why = "empty message", false;
  // A Joined lists up to kMaxRoomPlayers players: it is the one message that may pass kMaxMessage.
  if (n > kMaxMessage * 2) return why = "message too large", false;
  return decode_any(p, n, out, why);
}

}  // namespace tandro
