#pragma once
// ConfirmDialog: the showroom's "are you sure?" step between a buy or sell control and its
// operation. Ask() shows the dialog (its own object) with a question that carries the price and
// the balance; "ConfirmYes" (Yes) hides it and runs the operation, "ConfirmNo" (No) only hides it.
// A second Ask() replaces the pending operation.

#include <functional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/ui/widgets.h"

class ConfirmDialog : public engine::Behaviour {
 public:
  engine::Ref<engine::TextLabel> ConfirmText;  // the question

  void Ask(const std::string& question, std::function<void()> operation);
  void Yes();
  void No();
  bool pending() const { return static_cast<bool>(operation_); }

 private:
  std::function<void()> operation_;
};
