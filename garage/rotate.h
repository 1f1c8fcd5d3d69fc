#pragma once
// Rotate: turns its object about its own vertical axis by rotatespeed x 180 degrees every frame.
// The step is per frame, not per second (0.02 turns a full circle in 100 frames).

#include "engine/core/behaviour.h"
#include "engine/core/node.h"

class Rotate : public engine::Behaviour {
 public:
  float rotatespeed = 0.02f;  // per frame, in units of 180 degrees

  void on_frame() override { node().rotate({0.0f, rotatespeed * 180.0f, 0.0f}); }
};
