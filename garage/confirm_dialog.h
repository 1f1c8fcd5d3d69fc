#pragma once
// ConfirmDialog: the showroom's "are you sure?" step between a buy or sell control and its
// operation. Ask() shows the dialog (its own object) with a question that carries the price and
// the balance; "ConfirmYes" (Yes) hides it and runs the operation, "ConfirmNo" (No) only hides it.
// A second Ask() replaces the pending operation.
//
// Refuse() is the answer to a purchase the balance does not cover: the title says "NOT ENOUGH
// CASH", the text says how much is missing, "ConfirmEarn" says how the city pays, there is no
// YES, "ConfirmVideo" offers the free-cash video when one is given (it closes the dialog and
// starts the video), and "ConfirmNo" reads "CLOSE".

#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"

class ConfirmDialog : public engine::Behaviour {
 public:
  engine::Ref<engine::TextLabel> ConfirmTitle;   // "ARE YOU SURE?" / "NOT ENOUGH CASH"
  engine::Ref<engine::TextLabel> ConfirmText;    // the question, or what is missing
  engine::Ref<engine::TextLabel> ConfirmEarn;    // how to earn; shown only when refusing
  engine::Ref<engine::SceneObject> ConfirmYes;   // hidden when refusing
  engine::Ref<engine::SceneObject> ConfirmVideo; // the free-cash video; only when refusing with one
  engine::Ref<engine::TextLabel> ConfirmNoText;  // "NO" / "CLOSE"

  void Ask(const std::string& question, std::function<void()> operation);
  // `video` empty: no video is on offer.
  void Refuse(const std::string& what_is_missing, std::function<void()> video);
  void Yes();
  void No();
  void Video();
  bool pending() const { return static_cast<bool>(operation_); }

 private:
  void show(bool refusing);
  std::function<void()> operation_;
  std::function<void()> video_;
};
