#pragma once
// A bare connection to a Tandro server that sends whatever bytes it is given: the hostile-traffic
// tests, the fuzzers' replay and the load tester speak through it. It keeps what the server sends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tandro {

class RawPeer {
 public:
  RawPeer();
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool connect(const std::string& host, std::uint16_t port);
  // reliable: channel 0, ordered; otherwise channel 1, unreliable.
  void send(const std::vector<std::uint8_t>& bytes, bool reliable);
  void poll();
  bool connected() const { return up_; }
  bool disconnected() const { return down_; }  // was up, then lost or dropped
  // Messages received so far (each one packet), and how many arrived on the state channel.
  std::vector<std::vector<std::uint8_t>> received;
  int round_trip_ms() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool up_ = false, down_ = false;
};

}  // namespace tandro
