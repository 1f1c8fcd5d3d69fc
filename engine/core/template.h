#pragma once
// Template: a named builder that makes a fresh hierarchy each time it is spawned. The builder
// receives the new root object (already named after the template) and adds children and
// components to it; their lifecycle starts when the builder returns.

#include <functional>
#include <string>

namespace engine {

class SceneObject;

struct Template {
  std::string name;
  std::function<void(SceneObject& root)> build;
  explicit operator bool() const { return static_cast<bool>(build); }
};

}  // namespace engine
