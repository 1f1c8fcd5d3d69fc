/*
 * Shows one dialog with two faces, a question and a refusal, each with its own callback. Ask and
 * Refuse store their callback, clear the other one and only then call show. Each button clears
 * both callbacks and hides the dialog before running anything.
 */
#include "garage/confirm_dialog.h"

#include "engine/core/scene_object.h"

void ConfirmDialog::show(bool refusing) {
  if (engine::TextLabel* t = ConfirmTitle.get()) t->text = refusing ? "NOT ENOUGH CASH" : "ARE YOU SURE?";
  if (engine::TextLabel* t = ConfirmNoText.get()) t->text = refusing ? "CLOSE" : "NO";
  if (engine::TextLabel* t = ConfirmEarn.get()) t->object().set_active(refusing);
  if (engine::SceneObject* o = ConfirmYes.get()) o->set_active(!refusing);
  // Reads video_, so Refuse has to store the callback before it calls show.
  if (engine::SceneObject* o = ConfirmVideo.get()) o->set_active(refusing && static_cast<bool>(video_));
  object().set_active(true);
}

void ConfirmDialog::Ask(const std::string& question, std::function<void()> operation) {
  if (engine::TextLabel* t = ConfirmText.get()) t->text = question;
  operation_ = std::move(operation);
  video_ = nullptr;
  show(false);
}

void ConfirmDialog::Refuse(const std::string& what_is_missing, std::function<void()> video) {
  if (engine::TextLabel* t = ConfirmText.get()) t->text = what_is_missing;
  operation_ = nullptr;
  video_ = std::move(video);
  show(true);
}

void ConfirmDialog::Yes() {
  // Taken out first: the operation may ask again (or the dialog may go with the scene).
  auto op = std::move(operation_);
  // A moved-from std::function is left in an unspecified state, so pending() is reliable only
  // after this explicit reset.
  operation_ = nullptr;
  video_ = nullptr;
  object().set_active(false);
  if (op) op();
}

void ConfirmDialog::No() {
  operation_ = nullptr;
  video_ = nullptr;
  object().set_active(false);
}

void ConfirmDialog::Video() {
  auto v = std::move(video_);
  video_ = nullptr;
  operation_ = nullptr;
  object().set_active(false);
  if (v) v();
}
