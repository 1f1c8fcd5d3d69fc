#include "services/tandro/protocol.h"

#include <cmath>

#include "services/tandro/wire.h"

namespace tandro {

namespace {

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

void put_vec(Writer& w, const Vec3f& v) {
  for (float f : v) w.f32(f);
}
void put_quat(Writer& w, const Quatf& q) {
  for (float f : q) w.f32(f);
}

// A decode in progress: the first failing check names itself.
struct Check {
  Reader& r;
  std::string& why;
  bool bad = false;
  bool fail(const char* what) {
    if (!bad) why = what;
    bad = true;
    return false;
  }
  std::string name(std::size_t max, const char* what) {
    std::string s = r.str();
    if (r.ok() && !valid_text(s, max)) fail(what);
    return s;
  }
  Vec3f vec(const char* what) {
    Vec3f v{r.f32(), r.f32(), r.f32()};
    for (float f : v)
      if (!std::isfinite(f) || std::fabs(f) > kMaxCoordinate) fail(what);
    return v;
  }
  Quatf quat(const char* what) {
    Quatf q{r.f32(), r.f32(), r.f32(), r.f32()};
    float len2 = 0;
    for (float f : q) {
      if (!std::isfinite(f) || std::fabs(f) > 2.0f) return fail(what), Quatf{0, 0, 0, 1};
      len2 += f * f;
    }
    // A rotation is a unit quaternion; allow for rounding on the sender's side.
    if (len2 < 0.81f || len2 > 1.21f) fail(what);
    return q;
  }
  bool finish() {
    if (bad) return false;
    if (!r.ok()) return fail("truncated message");
    if (!r.done()) return fail("trailing bytes");
    return true;
  }
};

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
  std::visit(Overload{
                 [&](const Hello& h) {
                   w.u8(static_cast<std::uint8_t>(Kind::Hello));
                   w.u32(h.magic);
                   w.u16(h.version);
                   w.str(h.app);
                   w.str(h.game_version);
                   w.str(h.nickname);
                 },
                 [&](const JoinOrCreate& j) {
                   w.u8(static_cast<std::uint8_t>(Kind::JoinOrCreate));
                   w.str(j.room);
                   w.u8(j.max_players);
                 },
                 [&](const CreateRoom& c) {
                   w.u8(static_cast<std::uint8_t>(Kind::CreateRoom));
                   w.u8(c.max_players);
                 },
                 [&](const JoinRandom&) { w.u8(static_cast<std::uint8_t>(Kind::JoinRandom)); },
                 [&](const LeaveRoom&) { w.u8(static_cast<std::uint8_t>(Kind::LeaveRoom)); },
                 [&](const Spawn& s) {
                   w.u8(static_cast<std::uint8_t>(Kind::Spawn));
                   w.u32(s.id);
                   w.str(s.templ);
                   put_vec(w, s.position);
                   put_quat(w, s.rotation);
                   w.u8(s.group);
                 },
                 [&](const Destroy& d) {
                   w.u8(static_cast<std::uint8_t>(Kind::Destroy));
                   w.u32(d.id);
                 },
                 [&](const State& s) { encode_state(s.id, s.seq, s.data.data(), s.data.size(), w.data()); },
                 [&](const SetNickname& s) {
                   w.u8(static_cast<std::uint8_t>(Kind::SetNickname));
                   w.str(s.nickname);
                 },
             },
             m);
  return std::move(w.data());
}

std::vector<std::uint8_t> encode(const ServerMsg& m) {
  Writer w;
  auto player = [&](const PlayerInfo& p) {
    w.u16(p.id);
    w.str(p.nickname);
  };
  std::visit(Overload{
                 [&](const Welcome& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::Welcome));
                   w.u16(x.player);
                 },
                 [&](const Refused& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::Refused));
                   w.u8(static_cast<std::uint8_t>(x.reason));
                 },
                 [&](const Joined& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::Joined));
                   w.str(x.room);
                   w.u8(x.max_players);
                   w.u8(static_cast<std::uint8_t>(x.players.size()));
                   for (const auto& p : x.players) player(p);
                 },
                 [&](const JoinFailed& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::JoinFailed));
                   w.u8(static_cast<std::uint8_t>(x.reason));
                   w.u8(x.random ? 1 : 0);
                 },
                 [&](const PlayerJoined& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::PlayerJoined));
                   player(x.player);
                 },
                 [&](const PlayerLeft& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::PlayerLeft));
                   w.u16(x.id);
                 },
                 [&](const Spawned& s) {
                   w.u8(static_cast<std::uint8_t>(Kind::Spawned));
                   w.u32(s.id);
                   w.str(s.templ);
                   put_vec(w, s.position);
                   put_quat(w, s.rotation);
                   w.u8(s.group);
                 },
                 [&](const Destroyed& d) {
                   w.u8(static_cast<std::uint8_t>(Kind::Destroyed));
                   w.u32(d.id);
                 },
                 [&](const State& s) { encode_state(s.id, s.seq, s.data.data(), s.data.size(), w.data()); },
                 [&](const Nickname& x) {
                   w.u8(static_cast<std::uint8_t>(Kind::Nickname));
                   player(x.player);
                 },
                 [&](const Left&) { w.u8(static_cast<std::uint8_t>(Kind::Left)); },
             },
             m);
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
  Reader r(p + 1, n - 1);
  Check c{r, why};
  switch (static_cast<Kind>(p[0])) {
    case Kind::Hello: {
      Hello h;
      h.magic = r.u32();
      h.version = r.u16();
      if (r.ok() && h.magic != kMagic) return why = "bad magic", false;
      h.app = c.name(kMaxName, "bad application name");
      h.game_version = c.name(kMaxName, "bad game version");
      h.nickname = c.name(kMaxNickname, "bad nickname");
      if (!c.finish()) return false;
      out = std::move(h);
      return true;
    }
    case Kind::JoinOrCreate: {
      JoinOrCreate j;
      j.room = c.name(kMaxName, "bad room name");
      j.max_players = r.u8();
      if (r.ok() && (j.max_players < 1 || j.max_players > kMaxRoomPlayers)) c.fail("bad room size");
      if (!c.finish()) return false;
      out = std::move(j);
      return true;
    }
    case Kind::CreateRoom: {
      CreateRoom k;
      k.max_players = r.u8();
      if (r.ok() && k.max_players > kMaxRoomPlayers) c.fail("bad room size");
      if (!c.finish()) return false;
      out = k;
      return true;
    }
    case Kind::JoinRandom:
      if (!c.finish()) return false;
      out = JoinRandom{};
      return true;
    case Kind::LeaveRoom:
      if (!c.finish()) return false;
      out = LeaveRoom{};
      return true;
    case Kind::Spawn: {
      Spawn s;
      s.id = r.u32();
      if (r.ok() && ((s.id & 0xFFFF) == 0 || owner_of(s.id) == 0)) c.fail("bad object id");
      s.templ = c.name(kMaxName, "bad template name");
      s.position = c.vec("bad position");
      s.rotation = c.quat("bad rotation");
      s.group = r.u8();
      if (!c.finish()) return false;
      out = std::move(s);
      return true;
    }
    case Kind::Destroy: {
      Destroy d;
      d.id = r.u32();
      if (r.ok() && ((d.id & 0xFFFF) == 0 || owner_of(d.id) == 0)) c.fail("bad object id");
      if (!c.finish()) return false;
      out = d;
      return true;
    }
    case Kind::State: {
      State s;
      if (!decode_state_header(p, n, s.id, s.seq, why)) return false;
      s.data.assign(p + kStateHeader, p + n);
      out = std::move(s);
      return true;
    }
    case Kind::SetNickname: {
      SetNickname s;
      s.nickname = c.name(kMaxNickname, "bad nickname");
      if (!c.finish()) return false;
      out = std::move(s);
      return true;
    }
    default:
      why = "unknown message kind";
      return false;
  }
}

bool decode_server(const std::uint8_t* p, std::size_t n, ServerMsg& out, std::string& why) {
  if (n == 0) return why = "empty message", false;
  // A Joined lists up to kMaxRoomPlayers players: it is the one message that may pass kMaxMessage.
  if (n > kMaxMessage * 2) return why = "message too large", false;
  Reader r(p + 1, n - 1);
  Check c{r, why};
  auto player = [&](const char* what) {
    PlayerInfo pi;
    pi.id = r.u16();
    if (r.ok() && pi.id == 0) c.fail("bad player id");
    pi.nickname = c.name(kMaxNickname, what);
    return pi;
  };
  switch (static_cast<Kind>(p[0])) {
    case Kind::Welcome: {
      Welcome w;
      w.player = r.u16();
      if (r.ok() && w.player == 0) c.fail("bad player id");
      if (!c.finish()) return false;
      out = w;
      return true;
    }
    case Kind::Refused: {
      const std::uint8_t k = r.u8();
      if (r.ok() && (k < 1 || k > 3)) c.fail("bad refusal");
      if (!c.finish()) return false;
      out = Refused{static_cast<RefuseReason>(k)};
      return true;
    }
    case Kind::Joined: {
      Joined j;
      j.room = c.name(kMaxName, "bad room name");
      j.max_players = r.u8();
      const std::size_t count = r.u8();
      if (r.ok() && (j.max_players < 1 || j.max_players > kMaxRoomPlayers || count < 1 || count > j.max_players))
        c.fail("bad player count");
      for (std::size_t i = 0; i < count && !c.bad && r.ok(); ++i) j.players.push_back(player("bad nickname"));
      if (!c.finish()) return false;
      out = std::move(j);
      return true;
    }
    case Kind::JoinFailed: {
      const std::uint8_t k = r.u8();
      const std::uint8_t random = r.u8();
      if (r.ok() && (k < 1 || k > 4 || random > 1)) c.fail("bad join failure");
      if (!c.finish()) return false;
      out = JoinFailed{static_cast<JoinFailure>(k), random == 1};
      return true;
    }
    case Kind::PlayerJoined: {
      PlayerJoined pj{player("bad nickname")};
      if (!c.finish()) return false;
      out = std::move(pj);
      return true;
    }
    case Kind::PlayerLeft: {
      PlayerLeft pl{r.u16()};
      if (r.ok() && pl.id == 0) c.fail("bad player id");
      if (!c.finish()) return false;
      out = pl;
      return true;
    }
    case Kind::Spawned: {
      Spawned s;
      s.id = r.u32();
      if (r.ok() && ((s.id & 0xFFFF) == 0 || owner_of(s.id) == 0)) c.fail("bad object id");
      s.templ = c.name(kMaxName, "bad template name");
      s.position = c.vec("bad position");
      s.rotation = c.quat("bad rotation");
      s.group = r.u8();
      if (!c.finish()) return false;
      out = std::move(s);
      return true;
    }
    case Kind::Destroyed: {
      Destroyed d{r.u32()};
      if (r.ok() && ((d.id & 0xFFFF) == 0 || owner_of(d.id) == 0)) c.fail("bad object id");
      if (!c.finish()) return false;
      out = d;
      return true;
    }
    case Kind::State: {
      State s;
      if (!decode_state_header(p, n, s.id, s.seq, why)) return false;
      s.data.assign(p + kStateHeader, p + n);
      out = std::move(s);
      return true;
    }
    case Kind::Nickname: {
      Nickname nk{player("bad nickname")};
      if (!c.finish()) return false;
      out = std::move(nk);
      return true;
    }
    case Kind::Left:
      if (!c.finish()) return false;
      out = Left{};
      return true;
    default:
      why = "unknown message kind";
      return false;
  }
}

}  // namespace tandro
