#pragma once
// AudioListener: the ears of the scene, usually on the main camera. Its position and rotation
// place the 3-D sources (+X of the listener is its right ear). When several listeners are enabled
// the one enabled last is heard; with none, the listener sits at the world origin looking along
// +Z. The global listener volume lives on the mixer (AudioMixer::set_listener_volume).

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class AudioMixer;

class AudioListener : public Component {
 public:
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class AudioMixer;
  AudioMixer* mixer_ = nullptr;
};

}  // namespace engine
