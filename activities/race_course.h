#pragma once
// A race course: a chain of checkpoint links under the race's course root (RaceNTriggers), ending
// in the finish trigger ("FinishRaceN"), and the reset components on that root.
//
//   Race1CheckPoints   one on every link. When the car (tag "Player") enters it: a closing link
//                      (`finish`) hands over to the course's first link `Check1`; then an ordinary
//                      link (`check`) hands over to `Next`. Either way the link itself goes out.
//                      Only one link is active at a time, so the links are passed in order.
//   ResetCheckpoints   ResetChecks: Check1 on, Check2 .. Check11 off, in that order.
//   ResetCheckpoints4  ResetChecks: Check1 on, Check2 .. Check110 off.

#include <array>
#include <cstddef>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class Race1CheckPoints : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> Next;    // the link activated when this one is passed
  engine::Ref<engine::SceneObject> Check1;  // the course's first link (for a closing link)
  bool check = false;                       // an ordinary link
  bool finish = false;                      // the course's closing link

  void on_trigger_enter(engine::Collider& other) override;
};

// The reset of a course of N links; Check(k) is the field CheckK (k = 1..N).
template <std::size_t N>
class CourseReset : public engine::Behaviour {
 public:
  static constexpr std::size_t kLinks = N;
  std::array<engine::Ref<engine::SceneObject>, N> links;
  engine::Ref<engine::SceneObject>& Check(std::size_t k) { return links[k - 1]; }

  void ResetChecks() {
    for (std::size_t k = 0; k < N; ++k)
      if (engine::SceneObject* o = links[k].get()) o->set_active(k == 0);
  }
};

class ResetCheckpoints : public CourseReset<11> {};
class ResetCheckpoints4 : public CourseReset<110> {};
