/*
 * Runs a single ENet client connection that sends given bytes unchanged and stores each received
 * packet whole. connect() only begins the handshake, so poll() must be called repeatedly until it
 * has seen the connect event; until then send() drops its bytes silently.
 */
#include "services/tandro/raw_peer.h"

#include <enet/enet.h>

#include "services/tandro/enet_init.h"
#include "services/tandro/protocol.h"

namespace tandro {

struct RawPeer::Impl {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
};

RawPeer::RawPeer() : impl_(std::make_unique<Impl>()) {}
RawPeer::~RawPeer() {
  // A reset tells the server nothing, so the server notices the loss only through its own
  // time-out.
  if (impl_->peer) enet_peer_reset(impl_->peer);
  if (impl_->host) enet_host_destroy(impl_->host);
}

bool RawPeer::connect(const std::string& host, std::uint16_t port) {
  if (!enet_ready() || impl_->host) return false;
  ENetAddress a;
  if (enet_address_set_host(&a, host.c_str()) != 0) return false;
  a.port = port;
  impl_->host = enet_host_create(nullptr, 1, kChannels, 0, 0);
  if (!impl_->host) return false;
  impl_->peer = enet_host_connect(impl_->host, &a, kChannels, 0);
  // The zero keeps ENet's default retry limit; equal bounds make 3 seconds without an
  // acknowledgement decisive.
  if (impl_->peer) enet_peer_timeout(impl_->peer, 0, 3000, 3000);
  return impl_->peer != nullptr;
}

void RawPeer::send(const std::vector<std::uint8_t>& bytes, bool reliable) {
  if (!impl_->peer || !up_) return;
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
  // A queued packet belongs to ENet; only a refused one must be freed here.
  if (enet_peer_send(impl_->peer, reliable ? kChannelReliable : kChannelState, p) != 0) enet_packet_destroy(p);
}

void RawPeer::poll() {
  if (!impl_->host) return;
  ENetEvent ev;
  while (enet_host_service(impl_->host, &ev, 0) > 0) {
    if (ev.type == ENET_EVENT_TYPE_CONNECT) up_ = true;
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      received.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
      enet_packet_destroy(ev.packet);
    }
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      down_ = true;
      up_ = false;
      // ENet has already reset this peer, so the pointer is cleared.
      impl_->peer = nullptr;
    }
  }
  enet_host_flush(impl_->host);
}

int RawPeer::round_trip_ms() const { return impl_->peer ? static_cast<int>(impl_->peer->roundTripTime) : 0; }

}  // namespace tandro
