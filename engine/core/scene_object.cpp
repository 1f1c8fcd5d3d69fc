/*
 * Handles the changes and lookups of a scene object that reach beyond its own fields. Activation
 * is cached per object and recomputed down the node tree, names and paths are resolved through
 * child nodes, and parent changes are passed down to components. The setters for activation and
 * tag ignore an unchanged value, then update the object before telling the engine.
 */
#include "engine/core/scene_object.h"

#include "engine/core/engine.h"

namespace engine {

SceneObject::SceneObject(Engine& engine, std::string name)
    : engine_(engine), name_(std::move(name)), node_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::refresh_active_in_hierarchy() {
  const Node* p = node_.parent();
  // Trusts the parent's cached flag, so a refresh has to start at the topmost changed object and
  // work downwards.
  active_in_hierarchy_ = active_self_ && (!p || p->object().active_in_hierarchy_);
  for (Node* ch : node_.children()) ch->object().refresh_active_in_hierarchy();
}

void SceneObject::set_active(bool active) {
  if (active == active_self_) return;
  // Read before the refresh overwrites it, because the engine is handed the earlier state.
  const bool was = active_in_hierarchy();
  active_self_ = active;
  refresh_active_in_hierarchy();  // before any hook can look
  engine_.activation_changed(*this, was);
}

SceneObject* SceneObject::parent() const {
  return node_.parent() ? &node_.parent()->object() : nullptr;
}

SceneObject* SceneObject::find_child(const std::string& name) const {
  // An expired object can still be linked here; passing over it lets a later sibling of the same
  // name be found.
  for (Node* ch : node_.children())
    if (ch->object().alive() && ch->object().name() == name) return &ch->object();
  return nullptr;
}

SceneObject* SceneObject::find(const std::string& path) const {
  const SceneObject* cur = this;
  std::size_t start = 0;
  // For "body/wheel" the first turn takes "body" and moves start to 5, the second takes "wheel"
  // and stops. With <=, a trailing slash still looks up one last, empty name.
  while (cur && start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    cur = cur->find_child(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<SceneObject*>(cur);
}

void SceneObject::set_tag(std::string t) {
  if (t == tag_) return;
  std::string old = std::move(tag_);
  tag_ = std::move(t);
  engine_.retag(*this, old);
}

void SceneObject::attach(std::unique_ptr<Component> c) { engine_.attach_component(*this, std::move(c)); }

void SceneObject::wake_frames() {
  for (const auto& c : components_)
    if (c->resting_) c->wake_frames();
}

void SceneObject::parent_changed() {
  // Components not yet created, or already destroyed, get no hook.
  for (const auto& c : components_)
    if (!c->destroyed_ && c->created_) c->on_parent_changed();
  for (Node* ch : node_.children()) ch->object().parent_changed();
}

}  // namespace engine
