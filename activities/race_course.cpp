/*
 * Moves a race along its chain of links, reporting each pass by the player's car to the ghost
 * before the hand-over.
 */
#include "activities/race_course.h"

#include "activities/popups.h"
#include "activities/race_ghost.h"

void Race1CheckPoints::on_trigger_enter(engine::Collider& other) {
  if (!activities::entered_by_player(other)) return;
  activities::note_checkpoint_passed();
  if (finish) {
    object().set_active(false);
    activities::set_active(Check1, true);
  }
  if (check) {
    object().set_active(false);
    activities::set_active(Next, true);
  }
}
