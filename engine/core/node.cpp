/*
 * Places nodes in a tree, keeping local values as the source and working out world placement only
 * when it is read. Setters write local values and call touch(), which stamps this node alone;
 * world setters first convert through the parent. A read of the world matrix goes through
 * ensure_world(), which compares stamps up the parent chain and rebuilds stale ancestors before
 * the node itself, so even const reads may write the mutable caches.
 */
#include "engine/core/node.h"

#include "engine/core/scene_object.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {
// Change stamps, one sequence for every node: a cache made at stamp S is stale once any node of
// its chain has changed at a stamp above S.
std::uint64_t g_change_stamp = 1;
// Changes of watched nodes, and of tracked ones, in every engine.
std::uint64_t g_watched_changes = 1;
std::uint64_t g_tracked_changes = 1;
}  // namespace

// Incrementing before the copy puts the new stamp above that of every existing cache: one made at
// 5 meets changed_ 6 and is stale, and once rebuilt at 6 it is fresh again.
void Node::touch() {
  ++version_;
  changed_ = ++g_change_stamp;
  if (watched_) ++g_watched_changes;
  if (tracked_) ++g_tracked_changes;
}

void Node::watch() {
  // The walk can stop at the first watched node because everything above it is watched too;
  // set_parent() keeps that true by calling this on the new parent.
  for (Node* n = this; n && !n->watched_; n = n->parent_) n->watched_ = true;
  ++g_watched_changes;
}

std::uint64_t Node::watched_changes() { return g_watched_changes; }

void Node::track() {
  for (Node* n = this; n && !n->tracked_; n = n->parent_) n->tracked_ = true;
  ++g_tracked_changes;
}

std::uint64_t Node::tracked_changes() { return g_tracked_changes; }

bool Node::world_fresh() const {
  // A node that was never changed has changed_ 0 as well, so the loop alone would take an unbuilt
  // cache as fresh.
  if (world_stamp_ == 0) return false;
  for (const Node* n = this; n; n = n->parent_)
    if (n->changed_ > world_stamp_) return false;
  return true;
}

void Node::update_world() const {
  // Placements are affine (rotation and scale, then translation): compose the 3x3 parts and the
  // translations rather than multiplying full 4x4 matrices.
  glm::mat3 m = glm::mat3_cast(local_rotation_);
  m[0] *= local_scale_.x;
  m[1] *= local_scale_.y;
  m[2] *= local_scale_.z;
  Vec3 t = local_position_;
  if (parent_) {
    parent_->ensure_world();
    const glm::mat3 pm(parent_->world_);
    t = pm * t + Vec3(parent_->world_[3]);
    m = pm * m;
    world_rotation_ = parent_->world_rotation_ * local_rotation_;
  } else {
    world_rotation_ = local_rotation_;
  }
  world_ = glm::mat4x3(m[0], m[1], m[2], t);
  // The latest global stamp, not this node's changed_, because the result also depends on the
  // ancestors' changes.
  world_stamp_ = g_change_stamp;
}

void Node::set_local_position(const Vec3& p) {
  local_position_ = p;
  touch();
}
void Node::set_local_rotation(const Quat& q) {
  local_rotation_ = glm::normalize(q);
  touch();
}
void Node::set_local_scale(const Vec3& s) {
  local_scale_ = s;
  touch();
}
Vec3 Node::local_euler_angles() const { return engine::euler_angles(local_rotation_); }
void Node::set_local_euler_angles(const Vec3& d) { set_local_rotation(euler(d)); }

Vec3 Node::position() const {
  if (!parent_) return local_position_;
  ensure_world();
  return Vec3(world_[3]);
}

Vec3 Node::read_position() const {
  if (!parent_) return local_position_;
  if (world_fresh()) return Vec3(world_[3]);
  // As update_world() works out the translation, operation for operation.
  parent_->ensure_world();
  const glm::mat3 pm(parent_->world_);
  return pm * local_position_ + Vec3(parent_->world_[3]);
}

Quat Node::rotation() const {
  if (!parent_) return local_rotation_;
  ensure_world();
  return world_rotation_;
}

Vec3 Node::lossy_scale() const {
  if (!parent_) return local_scale_;
  // Multiplied axis by axis with rotations ignored, so under a turned, unevenly scaled parent it
  // is only an approximation.
  return parent_->lossy_scale() * local_scale_;
}

void Node::set_position(const Vec3& p) {
  local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
  touch();
}

void Node::set_rotation(const Quat& q) {
  local_rotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * q : q);
  touch();
}

void Node::set_position_and_rotation(const Vec3& p, const Quat& q) {
  // As set_position then set_rotation (neither reads what the other writes), with one change.
  if (parent_) {
    local_position_ = parent_->inverse_transform_point(p);
    local_rotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
  } else {
    local_position_ = p;
    local_rotation_ = glm::normalize(q);
  }
  touch();
}

Vec3 Node::euler_angles() const { return engine::euler_angles(rotation()); }
void Node::set_euler_angles(const Vec3& d) { set_rotation(euler(d)); }

Mat4 Node::local_to_world() const {
  ensure_world();
  return Mat4(world_);
}

Mat4 Node::world_to_local() const { return glm::inverse(local_to_world()); }

Vec3 Node::transform_point(const Vec3& local) const {
  ensure_world();
  return Vec3(world_ * Vec4(local, 1.0f));
}

Vec3 Node::inverse_transform_point(const Vec3& world) const {
  ensure_world();
  // Each rebuild of world_ gets a higher stamp, so equal stamps mean the kept inverse still
  // matches.
  if (inverse_stamp_ != world_stamp_) {
    const float det = glm::determinant(glm::mat3(world_));
    // The negated test makes a NaN determinant count as singular. A uniform scale of 0.00001 gives
    // about 1e-15 and also goes the slow way, which can still divide by it.
    inverse_singular_ = !(std::fabs(det) > 1e-12f);
    if (!inverse_singular_) {
      const glm::mat3 inv = glm::inverse(glm::mat3(world_));
      inverse_world_ = glm::mat4x3(inv[0], inv[1], inv[2], -(inv * world_[3]));
    }
    inverse_stamp_ = world_stamp_;
  }
  if (inverse_singular_) return inverse_transform_point_slow(world);
  return Vec3(inverse_world_ * Vec4(world, 1.0f));
}

// Undoes each level in turn; a zero scale maps its axis to 0 instead of dividing by it.
Vec3 Node::inverse_transform_point_slow(const Vec3& world) const {
  Vec3 p = parent_ ? parent_->inverse_transform_point_slow(world) : world;
  // Reverses update_world(): translation off first, then rotation, then scale.
  p = glm::inverse(local_rotation_) * (p - local_position_);
  auto safe_div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {safe_div(p.x, local_scale_.x), safe_div(p.y, local_scale_.y), safe_div(p.z, local_scale_.z)};
}

void Node::look_at(const Vec3& target, const Vec3& up) {
  // A target at the node's own position gives a zero direction, for which look_rotation() returns
  // the identity.
  set_rotation(look_rotation(target - position(), up));
}

void Node::set_parent(Node* parent, bool keep_world) {
  if (parent == parent_) return;
  if (parent && parent->is_child_of(*this)) return;  // a node never becomes its own ancestor
  // Read before the links change, since all three are worked out through parent_.
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossy_scale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (watched_ && parent_) parent_->watch();
  if (tracked_ && parent_) parent_->track();
  if (keep_world) {
    set_position(wp);
    set_rotation(wr);
    if (parent_) {
      const Vec3 ps = parent_->lossy_scale();
      auto safe_div = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
      local_scale_ = {safe_div(ws.x, ps.x), safe_div(ws.y, ps.y), safe_div(ws.z, ps.z)};
    } else {
      local_scale_ = ws;
    }
  }
  // Needed even when the local values are kept: the new ancestors may have older stamps than this
  // node's cache, which would then pass as fresh with the old parent's placement.
  touch();
  owner_.refresh_active_in_hierarchy();
  owner_.parent_changed();
}

int Node::sibling_index() const {
  if (!parent_) return 0;
  const auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Node::set_sibling_index(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after the removal, so the index counts the other siblings only: with three children, 9
  // becomes 2, the last place.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

bool Node::is_child_of(const Node& ancestor) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

Node& Node::root() {
  Node* n = this;
  while (n->parent_) n = n->parent_;
  return *n;
}

std::uint64_t Node::hierarchy_version() const {
  std::uint64_t v = 0;
  // A sum shows a change at any level: versions 3 and 7 go from 10 to 11 when the first changes,
  // while their maximum would stay 7.
  for (const Node* n = this; n; n = n->parent_) v += n->version_;
  return v;
}

}  // namespace engine
