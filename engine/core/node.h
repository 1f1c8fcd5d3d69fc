#pragma once
// Node: where a scene object is. Local position, rotation and scale relative to the parent, the
// world placement derived from them, and the parent/child links (children keep their order).

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class SceneObject;

class alignas(64) Node {
 public:
  explicit Node(SceneObject& owner) : owner_(owner) {}
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  SceneObject& object() const { return owner_; }

  // --- local placement (relative to the parent) ---
  const Vec3& local_position() const { return local_position_; }
  const Quat& local_rotation() const { return local_rotation_; }
  const Vec3& local_scale() const { return local_scale_; }
  void set_local_position(const Vec3& p);
  void set_local_rotation(const Quat& q);
  void set_local_scale(const Vec3& s);
  Vec3 local_euler_angles() const;  // degrees, each in 0..360
  void set_local_euler_angles(const Vec3& degrees);

  // --- world placement ---
  Vec3 position() const;
  // The same position, worked out without keeping this node's world placement (its parent's is
  // kept, as position() keeps it): for a node read once a frame under a parent that moves every
  // step (a car's sound), whose kept placement would be stale at the next read anyway.
  Vec3 read_position() const;
  Quat rotation() const;
  Vec3 lossy_scale() const;
  void set_position(const Vec3& p);
  void set_rotation(const Quat& q);
  void set_position_and_rotation(const Vec3& p, const Quat& q);
  Vec3 euler_angles() const;  // degrees, each in 0..360
  void set_euler_angles(const Vec3& degrees);

  Vec3 forward() const { return rotation() * kForward; }
  Vec3 right() const { return rotation() * kRight; }
  Vec3 up() const { return rotation() * kUp; }

  Mat4 local_to_world() const;
  Mat4 world_to_local() const;
  Vec3 transform_point(const Vec3& local) const;
  Vec3 inverse_transform_point(const Vec3& world) const;
  Vec3 transform_direction(const Vec3& local) const { return rotation() * local; }
  Vec3 inverse_transform_direction(const Vec3& world) const {
    return glm::inverse(rotation()) * world;
  }

  void translate(const Vec3& world_delta) { set_position(position() + world_delta); }
  // Rotates by Euler degrees about the local axes.
  void rotate(const Vec3& degrees) { set_local_rotation(local_rotation_ * euler(degrees)); }
  void look_at(const Vec3& world_target, const Vec3& up = kUp);

  // --- hierarchy ---
  Node* parent() const { return parent_; }
  // Re-parents the node (nullptr: to the scene root). With keep_world the world placement stays
  // as it was and the local placement is recomputed; without it the local values are kept.
  void set_parent(Node* parent, bool keep_world = true);
  std::size_t child_count() const { return children_.size(); }
  Node& child(std::size_t i) const { return *children_[i]; }
  const std::vector<Node*>& children() const { return children_; }
  int sibling_index() const;
  void set_sibling_index(int index);
  bool is_child_of(const Node& ancestor) const;  // true for the node itself as well
  Node& root();

  // Grows on every change of this node or any of its ancestors: the physics layer compares it
  // to see whether game code moved a body by hand.
  std::uint64_t hierarchy_version() const;
  // Watching: the node and every node above it (also above it after a later re-parenting) count
  // their changes in watched_changes(). The physics layer watches the nodes of static colliders
  // and re-reads them only after that count moved, so a city of still scenery costs a step
  // nothing while a car drives.
  void watch();
  static std::uint64_t watched_changes();
  // Tracking: the same again with a count of its own, tracked_changes(). The physics layer tracks
  // the nodes of its rigid bodies and of their colliders: their own writes after a step move the
  // count too, and it takes note of it after them; when it has not moved by the next step, no one
  // else moved a body, and the bodies need not be compared with their nodes one by one.
  void track();
  static std::uint64_t tracked_changes();

 private:
  // A change of this node's placement or parent: bump the version and stamp the change. Nothing
  // below is touched: a car's root moves every physics step, and walking its whole subtree each
  // time to drop cached placements costs more than the few of them anyone reads.
  void touch();
  // The cached world placement is current when no node on the chain up to the root has changed
  // since it was computed.
  bool world_fresh() const;
  void ensure_world() const {
    if (!world_fresh()) update_world();
  }
  void update_world() const;

  // Laid out for a car of a few hundred nodes among thousands: what the freshness test reads of
  // each ancestor, the local placement and the cached world placement fill the first two cache
  // lines (the node starts one), so a step that moves a car and reads its wheels' placements
  // touches two lines a node; the rest is read seldom.
  Node* parent_ = nullptr;
  std::uint64_t changed_ = 0;             // the change stamp of this node's last change
  mutable std::uint64_t world_stamp_ = 0;  // the stamp the cached world placement was made at (0: never)
  Quat local_rotation_{1, 0, 0, 0};
  Vec3 local_position_{0, 0, 0};
  Vec3 local_scale_{1, 1, 1};
  mutable Quat world_rotation_{1, 0, 0, 0};
  mutable glm::mat4x3 world_{1.0f};  // affine: the bottom row is always 0 0 0 1
  std::uint64_t version_ = 0;
  mutable std::uint64_t inverse_stamp_ = 0;  // the world stamp inverse_world_ was made for
  bool watched_ = false;
  bool tracked_ = false;
  mutable bool inverse_singular_ = false;  // a zero scale somewhere: use the careful path
  SceneObject& owner_;
  std::vector<Node*> children_;
  mutable glm::mat4x3 inverse_world_{1.0f};
  Vec3 inverse_transform_point_slow(const Vec3& world) const;
};

}  // namespace engine
