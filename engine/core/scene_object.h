#pragma once
// SceneObject: a named thing in a scene with a tag, a physics layer, an activation flag, a Node
// for its placement, and components. The scene owns its objects; destroy() removes one at the
// end of the frame.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/node.h"

namespace engine {

class Engine;

class SceneObject : public Object {
 public:
  SceneObject(Engine& engine, std::string name);
  ~SceneObject() override;

  Engine& engine() const { return engine_; }
  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string t);
  bool compare_tag(const std::string& t) const { return tag_ == t; }
  // Physics layer, 0..31.
  int layer() const { return layer_; }
  void set_layer(int l) { layer_ = l < 0 ? 0 : (l > 31 ? 31 : l); }

  // Active in itself, and active in the hierarchy (itself and every ancestor active).
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active);

  Node& node() { return node_; }
  const Node& node() const { return node_; }
  SceneObject* parent() const;
  // Direct child by name (first in child order), or nullptr.
  SceneObject* find_child(const std::string& name) const;
  // Descendant by a path of names separated by '/', or nullptr.
  SceneObject* find(const std::string& path) const;

  // Adds a component. On an active object outside of a scene build or spawn, its on_create and
  // on_enable run before this returns; otherwise they run when the build ends or the object is
  // first activated.
  template <class T, class... Args>
  T& add_component(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }

  // The first component of type T on this object (including disabled ones), or nullptr.
  template <class T> T* get_component() const {
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first; inactive objects are skipped unless include_inactive.
  template <class T> T* get_component_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy()) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (Node* ch : node_.children())
      if (auto* t = ch->object().get_component_in_children<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T> std::vector<T*> get_components_in_children(bool include_inactive = false) const {
    std::vector<T*> out;
    collect_in_children<T>(out, include_inactive);
    return out;
  }
  // This object first, then each ancestor.
  template <class T> T* get_component_in_parent() const {
    for (const SceneObject* o = this; o; o = o->parent())
      if (auto* t = o->get_component<T>()) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Build index of the scene that owns the object; -1 once it is kept across loads.
  int scene_index() const { return scene_index_; }
  bool kept_across_loads() const { return kept_; }
  std::uint64_t creation_order() const { return order_; }
  // Tells the components of this object and its descendants that the parent chain changed
  // (Node::set_parent calls it).
  void parent_changed();
  bool marked_for_destroy() const { return destroy_marked_; }
  // Wakes every resting component of this object (Component::rest_frames).
  void wake_frames();

 private:
  friend class Engine;
  friend class Component;
  void attach(std::unique_ptr<Component> c);
  friend class Node;
  // Recomputes active_in_hierarchy_ for this object and every descendant.
  void refresh_active_in_hierarchy();
  template <class T> void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy()) return;
    for (auto* t : get_components<T>()) out.push_back(t);
    for (Node* ch : node_.children()) ch->object().collect_in_children<T>(out, include_inactive);
  }

  Engine& engine_;
  // Itself and every ancestor active: kept by set_active and re-parenting (asked every step by
  // the physics and the phases, where walking up the chain cost a cache miss or two per level).
  bool active_in_hierarchy_ = true;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  Node node_;
  std::vector<std::unique_ptr<Component>> components_;
  int scene_index_ = 0;
  bool kept_ = false;
  bool destroy_marked_ = false;
  std::uint64_t order_ = 0;
};

template <class T> T* Component::get_component() const { return object_->get_component<T>(); }

}  // namespace engine
