/*
 * Bridges the engine's scene and the room client. Each frame polls the client, whose listener
 * callbacks change the scene, and then, while in a room, streams the state of owned objects at the
 * configured rate. The map from object id to NetView ties the two sides together: local and remote
 * spawns fill it, sending and receiving look objects up in it, and destruction or disconnection
 * empties it. Owner and remote copy run the same on_serialize code over a Stream that either
 * writes or reads, so both must visit the same behaviours in the same order. Settings, templates
 * and the embedded server are shared by the whole process.
 */
#include "services/tandro/network.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "engine/platform/log.h"
#include "services/tandro/server.h"

namespace tandro {

NetworkSettings& network_settings() {
  static NetworkSettings s;
  return s;
}

// Splits at the last colon and writes host and port only once everything has passed, so a caller's
// defaults survive a malformed text. "localhost:7000" gives both parts, "localhost" keeps the
// caller's port, and "localhost:" fails on its empty port.
bool parse_server_address(const std::string& text, std::string& host, std::uint16_t& port) {
  const auto colon = text.rfind(':');
  std::string h = colon == std::string::npos ? text : text.substr(0, colon);
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  std::uint16_t p = port;
  if (colon != std::string::npos) {
    const std::string ps = text.substr(colon + 1);
    char* end = nullptr;
    const long v = std::strtol(ps.c_str(), &end, 10);
    // A non-null *end means characters were left after the digits, as in "70x". The range check
    // also makes the narrowing to 16 bits below lossless.
    if (ps.empty() || *end || v < 1 || v > 65535) return false;
    p = static_cast<std::uint16_t>(v);
  }
  host = h;
  port = p;
  return true;
}

// --- Stream ---
void Stream::serialize(float& v) {
  if (writer_) return writer_->f32(v);
  const float r = reader_->f32();
  if (!std::isfinite(r)) return reader_->fail();
  if (reader_->ok()) v = r;
}
void Stream::serialize(int& v) {
  if (writer_) return writer_->u32(static_cast<std::uint32_t>(v));
  const std::uint32_t r = reader_->u32();
  if (reader_->ok()) v = static_cast<int>(r);
}
void Stream::serialize(bool& v) {
  if (writer_) return writer_->u8(v ? 1 : 0);
  const std::uint8_t r = reader_->u8();
  if (r > 1) return reader_->fail();
  if (reader_->ok()) v = r == 1;
}
// Reads into a copy so that a stream ending after x or y leaves the whole vector as it was, not
// half updated.
void Stream::serialize(engine::Vec3& v) {
  engine::Vec3 t = v;
  serialize(t.x);
  serialize(t.y);
  serialize(t.z);
  if (ok()) v = t;
}
void Stream::serialize(engine::Quat& q) {
  engine::Quat t = q;
  serialize(t.x);
  serialize(t.y);
  serialize(t.z);
  serialize(t.w);
  if (!ok()) return;
  // A near-zero length has no direction to normalise: four zeros read from the wire fail here
  // instead of being divided by zero. Anything longer is scaled to unit length, so (0, 0, 0, 2)
  // becomes (0, 0, 0, 1).
  const float len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z + t.w * t.w);
  if (len < 0.5f) return reader_->fail();
  q = t / len;
}

// --- Behaviour ---
NetView* Behaviour::net_view() const { return object().get_component_in_parent<NetView>(); }
bool Behaviour::is_mine() const {
  NetView* v = net_view();
  return !v || v->mine;
}

// --- the embedded server ---
namespace {

std::mutex g_embedded_mutex;
std::unique_ptr<ServerThread>& embedded() {
  static std::unique_ptr<ServerThread> s;
  return s;
}

std::map<std::string, engine::Template>& templates() {
  static std::map<std::string, engine::Template> t;
  return t;
}

Vec3f to_wire(const engine::Vec3& v) { return {v.x, v.y, v.z}; }
Quatf to_wire(const engine::Quat& q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

// Registering a name again replaces its template in place. Map entries do not move, so pointers
// from find_template stay valid as others are added.
void Network::register_template(const engine::Template& t) { templates()[t.name] = t; }
const engine::Template* Network::find_template(const std::string& name) {
  auto it = templates().find(name);
  return it == templates().end() ? nullptr : &it->second;
}

Network::Network(engine::Engine& e) : engine_(e) {
  client_.set_listener(this);
  engine_.add_system(this);
}

Network::~Network() {
  // Detached before disconnecting, so that the client cannot call back into a Network that is
  // being destroyed.
  client_.set_listener(nullptr);
  client_.disconnect();
  engine_.remove_system(this);
}

bool Network::connect(const std::string& game_version) {
  if (client_.state() != ClientState::Disconnected) return true;
  const NetworkSettings& s = network_settings();
  std::string host = s.server_host;
  const std::uint16_t port = s.server_port;
  if (host.empty()) {
    host = "127.0.0.1";
    // The embedded server belongs to the process, not to one Network; the lock covers both the
    // check and the start, so two connects cannot each start one.
    std::lock_guard<std::mutex> lock(g_embedded_mutex);
    if (!embedded()) {
      ServerConfig cfg;
      cfg.bind_host = s.host_online ? "0.0.0.0" : "127.0.0.1";
      cfg.port = port;
      cfg.log_level = LogLevel::Error;
      auto server = std::make_unique<ServerThread>();
      std::string err;
      if (server->start(cfg, err)) {
        embedded() = std::move(server);
        engine::log_info(std::string("Tandro server running in the game on ") + cfg.bind_host + ":" +
                         std::to_string(embedded()->port()));
      }
      // Else the port is taken: most likely another game on this machine hosts; join it.
    }
  }
  server_text_ = host + ":" + std::to_string(port);
  ClientOptions o;
  o.app = s.app;
  o.game_version = game_version;
  o.nickname = s.nickname;
  return client_.connect(host, port, o);
}

void Network::disconnect() { client_.disconnect(); }

void Network::set_nickname(const std::string& name) {
  network_settings().nickname = name;
  client_.set_nickname(name);
}

std::string Network::nickname_of(std::uint16_t player) const {
  for (const auto& p : client_.players())
    if (p.id == player) return p.nickname;
  return {};
}

engine::SceneObject* Network::instantiate(const std::string& templ, const engine::Vec3& position,
                                          const engine::Quat& rotation, std::uint8_t group) {
  const engine::Template* t = find_template(templ);
  if (!t) {
    engine::log_error("Tandro: no networked template '" + templ + "'");
    return nullptr;
  }
  if (!client_.in_room()) return nullptr;
  // The client assigns the id before anything enters the scene, so a refusal (id 0) leaves no
  // local object to clean up.
  const std::uint32_t id = client_.spawn(templ, to_wire(position), to_wire(rotation), group);
  if (id == 0) return nullptr;
  engine::SceneObject& o = engine_.spawn(*t, position, rotation);
  auto& v = o.add_component<NetView>();
  v.id = id;
  v.owner = client_.player_id();
  v.mine = true;
  v.templ = templ;
  views_[id] = engine::Ref<NetView>(v);
  return &o;
}

template <class F> void Network::each_behaviour(F f) {
  for (Behaviour* b : engine_.find_components<Behaviour>())
    if (b->enabled()) f(*b);
}

void Network::frame_input() {
  // Polled even outside a room, since joining one is itself reported through these callbacks.
  client_.poll();
  if (!client_.in_room()) return;
  const double now = engine_.time().unscaled_time;
  if (now < next_send_) return;
  const double period = 1.0 / std::max(1.0, network_settings().send_rate_hz);
  // Keep the cadence without bursts after a long frame.
  next_send_ = std::max(next_send_ + period, now);
  send_states();
}

void Network::send_states() {
  for (auto it = views_.begin(); it != views_.end();) {
    NetView* v = it->second.get();
    if (!v) {
      // The scene object is gone but its id is still mapped. If the id is ours, the others are
      // told to remove their copies; a remote id is just forgotten.
      if (tandro::owner_of(it->first) == client_.player_id()) client_.destroy(it->first);
      it = views_.erase(it);
      continue;
    }
    if (v->mine) {
      scratch_.clear();
      Stream s(scratch_);
      for (Behaviour* b : v->object().get_components_in_children<Behaviour>())
        if (b->enabled()) b->on_serialize(s);
      if (scratch_.size() <= kMaxState) client_.send_state(v->id, scratch_.data().data(), scratch_.size());
    }
    ++it;
  }
}

void Network::scene_unloading() {
  // Leaving the scene leaves the room and the service; its objects go with the scene.
  views_.clear();
  if (client_.state() != ClientState::Disconnected) client_.disconnect();
}

void Network::on_joined_lobby() {
  engine::log_info("Tandro: in the lobby of " + server_text_);
  each_behaviour([](Behaviour& b) { b.on_joined_lobby(); });
}
void Network::on_joined_room() {
  each_behaviour([](Behaviour& b) { b.on_joined_room(); });
}
void Network::on_join_failed(JoinFailure reason, bool random) {
  each_behaviour([&](Behaviour& b) {
    if (random) b.on_join_random_failed();
    else b.on_join_room_failed(reason);
  });
}
void Network::on_left_room() {
  each_behaviour([](Behaviour& b) { b.on_left_room(); });
}
void Network::on_disconnected(DisconnectCause cause) {
  // Our own objects stay in the scene (they are the player's car); the remote ones went with
  // on_destroyed before this.
  for (auto& [id, ref] : views_)
    if (NetView* v = ref.get()) v->mine = true;
  // Emptied before the behaviours hear of it, so a callback that connects again starts without ids
  // from the old session.
  views_.clear();
  each_behaviour([&](Behaviour& b) { b.on_disconnected(cause); });
}

void Network::on_spawned(const Spawned& s) {
  const engine::Template* t = find_template(s.templ);
  if (!t) {
    engine::log_error("Tandro: no template '" + s.templ + "' for a remote object");
    // With no entry in views_, later states and the destroy for this id are ignored.
    return;
  }
  const engine::Vec3 pos{s.position[0], s.position[1], s.position[2]};
  // The wire order is x, y, z, w, but this constructor takes w first, hence index 3 in front.
  const engine::Quat rot{s.rotation[3], s.rotation[0], s.rotation[1], s.rotation[2]};
  // The view is on the object before any of its components is created, so that they see at
  // on_create that they are a remote copy.
  engine::Template remote{t->name, [build = t->build, s](engine::SceneObject& root) {
                            auto& v = root.add_component<NetView>();
                            v.id = s.id;
                            v.owner = owner_of(s.id);
                            v.mine = false;
                            v.templ = s.templ;
                            build(root);
                          }};
  // Decoding accepts a squared length from 0.81 to 1.21, a length of 0.9 to 1.1, so the rotation
  // is brought to exactly unit length here.
  engine::SceneObject& o = engine_.spawn(remote, pos, glm::normalize(rot));
  views_[s.id] = engine::Ref<NetView>(o.get_component<NetView>());
}

void Network::on_destroyed(std::uint32_t id) {
  auto it = views_.find(id);
  if (it == views_.end()) return;
  if (NetView* v = it->second.get())
    if (!v->mine) engine_.destroy(v->object());
  views_.erase(it);
}

void Network::on_state(std::uint32_t id, const std::uint8_t* data, std::size_t n) {
  auto it = views_.find(id);
  if (it == views_.end()) return;
  NetView* v = it->second.get();
  if (!v || v->mine) return;
  Stream s(data, n);
  for (Behaviour* b : v->object().get_components_in_children<Behaviour>()) {
    // Skipped behaviours consume no bytes, just as send_states writes none for them. The enabled
    // set must therefore match the owner's, or every later behaviour reads from the wrong offset.
    if (!b->enabled()) continue;
    b->on_serialize(s);
    if (!s.ok()) break;  // a short or garbled state: what was read so far stands
  }
}

}  // namespace tandro
