#include "garage/confirm_dialog.h"

#include "engine/core/scene_object.h"

void ConfirmDialog::Ask(const std::string& question, std::function<void()> operation) {
  if (engine::TextLabel* t = ConfirmText.get()) t->text = question;
  operation_ = std::move(operation);
  object().set_active(true);
}

void ConfirmDialog::Yes() {
  // Taken out first: the operation may ask again (or the dialog may go with the scene).
  auto op = std::move(operation_);
  operation_ = nullptr;
  object().set_active(false);
  if (op) op();
}

void ConfirmDialog::No() {
  operation_ = nullptr;
  object().set_active(false);
}
