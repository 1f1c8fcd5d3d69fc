#pragma once
// ColorSync: on the networked car's painted object. The owner sends its body colour's red, green
// and blue with every state; a remote copy shows the last one received with alpha 1, and
// (0, 0, 0, 0) until the first arrives. A remote copy paints a material of its own, so the
// other player's colour never reaches our own car of the same vehicle (materials are shared).
//
// ActivateTandro: on the car templates that carry the network sync component; switches it on in
// scene 2 only.

#include <memory>

#include "engine/core/math.h"
#include "engine/render/material.h"
#include "services/tandro/network.h"

class ColorSync : public tandro::Behaviour {
 public:
  std::shared_ptr<engine::Material> color;  // set by the scene; not used by the code

  void on_create() override;
  void on_frame() override;
  void on_serialize(tandro::Stream& stream) override;

  const engine::Vec4& SyncColor() const { return synccolor; }

 private:
  engine::Vec4 synccolor{0, 0, 0, 0};
  engine::Vec3 tempcolor{0, 0, 0};
};

class ActivateTandro : public engine::Behaviour {
 public:
  void on_create() override;
};
