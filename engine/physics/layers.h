#pragma once
// Physics layers: every scene object sits on one of 32 layers (SceneObject::layer()). A layer mask
// selects layers for queries (bit n set: layer n takes part); the world's layer collision matrix
// decides which pairs of layers touch at all (PhysicsWorld::set_layers_collide).

#include <cstdint>

namespace engine {

using LayerMask = std::uint32_t;

inline constexpr int kLayerCount = 32;
inline constexpr LayerMask kAllLayers = 0xffffffffu;
inline constexpr LayerMask kNoLayers = 0u;

// The mask with only `layer` set (0..31; anything else gives an empty mask).
constexpr LayerMask layer_bit(int layer) {
  return (layer >= 0 && layer < kLayerCount) ? (LayerMask{1} << layer) : kNoLayers;
}

// Whether queries and the trigger volumes they meet count.
enum class QueryTriggers { Ignore, Collide };

}  // namespace engine
