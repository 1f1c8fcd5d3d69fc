#pragma once
// ActiveWatch: on an object, tells its callback when the object comes out in the world (true) or
// goes away (false), once per change, so that whoever keeps track of such objects (the minimap's
// icons) need not ask each of them every frame.

#include <functional>
#include <utility>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"

class ActiveWatch : public engine::Component {
 public:
  // From now on, `changed` hears of each change; an object out already is taken as known (inside
  // a scene build on_enable waits for the build's end).
  void watch(std::function<void(bool out)> changed) {
    changed_ = std::move(changed);
    out_ = object().active_in_hierarchy();
  }
  void on_enable() override { tell(true); }
  void on_disable() override { tell(false); }

 private:
  std::function<void(bool)> changed_;
  bool out_ = false;
  void tell(bool out) {
    if (!changed_ || out == out_) return;
    out_ = out;
    changed_(out);
  }
};
