#pragma once
// The Tandro room server: lobbies keyed by (application, game version), rooms by name inside a
// lobby, networked objects owned by the player who spawned them, and the relay of their states.
// One thread drives it (service() or run()); the dedicated program and the game's embedded copy
// run the same code.
//
// A room's life:
//
//   (none) --JoinOrCreate/CreateRoom--> open --last player leaves--> (gone)
//                 open --JoinOrCreate/JoinRandom--> open (one more player, up to max_players)
//
// A peer's life:
//
//   connected --Hello ok--> in lobby --join--> in room --LeaveRoom--> in lobby
//       |            \--Hello refused--> disconnected after the answer
//       \-- any bad message, flood or time-out: disconnected; its objects are destroyed on the
//           others' side and the room goes on
//
// Everything a peer sends is checked before use; a message that fails a check disconnects that
// peer alone with one log line naming the peer and the check.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tandro {

enum class LogLevel { Error = 0, Info = 1, Debug = 2 };

struct ServerConfig {
  std::string bind_host = "127.0.0.1";  // "0.0.0.0": every interface
  std::uint16_t port = 42420;           // 0: any free port (see Server::port())
  int max_peers = 256;                  // connections at once
  int max_rooms = 64;                   // rooms at once, all lobbies together
  int max_room_players = 16;            // cap on a room's requested size
  int default_room_players = 5;         // size of a room created with size 0
  int max_objects_per_player = 4;
  // Per-peer message budget (token bucket): sustained messages per second and the burst size.
  // A client streaming four objects at 30 Hz sends 120 a second.
  double messages_per_second = 200;
  double message_burst = 400;
  double bytes_per_second = 64 * 1024;
  std::uint32_t timeout_ms = 5000;  // a silent peer is dropped after this long
  LogLevel log_level = LogLevel::Info;
  // Where log lines go; by default stderr. Called on the server's thread.
  std::function<void(LogLevel, const std::string&)> log;
};

struct ServerStats {
  int rooms = 0;
  int peers = 0;
  std::uint64_t packets_in = 0;
  std::uint64_t packets_out = 0;  // relayed and answered messages, one per receiving peer
  std::uint64_t dropped_peers = 0;  // disconnected for a bad message or a flood
};

class Server {
 public:
  explicit Server(ServerConfig config);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the socket. False with the reason in error (port in use, bad host).
  bool start(std::string& error);
  // Handles what has arrived, waiting up to timeout_ms for the first event.
  void service(std::uint32_t timeout_ms);
  // Services until stop is set (checked at least every 10 ms).
  void run(const std::atomic<bool>& stop);
  std::uint16_t port() const;
  ServerStats stats() const;
  const ServerConfig& config() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A server on a thread of its own (the game's embedded server, tests).
class ServerThread {
 public:
  ServerThread() = default;
  ~ServerThread() { stop(); }
  bool start(ServerConfig config, std::string& error);
  void stop();
  bool running() const { return server_ != nullptr; }
  std::uint16_t port() const;
  // Read while running: counters are updated by the server's thread.
  ServerStats stats() const;

 private:
  std::unique_ptr<Server> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tandro
