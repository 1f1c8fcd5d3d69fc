#pragma once
// TuningPanel: the open/close toggle of a showroom tuning panel. It trusts its own flag, not the
// panel's active state: after the showroom closed the panel behind its back, the first press
// closes the already closed panel and the second opens it.

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class TuningPanel : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> TuningPanell;  // the panel toggled

  void SetPanel() {
    engine::SceneObject* p = TuningPanell.get();
    if (panel == 0) {
      if (p) p->set_active(true);
      panel = 1;
    } else {
      if (p) p->set_active(false);
      panel = 0;
    }
  }
  int open_flag() const { return panel; }

 private:
  int panel = 0;  // 1 while the toggle considers the panel open
};
