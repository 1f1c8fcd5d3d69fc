#pragma once
// The player car's missions: the races, the in-car speed triggers and the drift quest on the
// car's mission state block (vehicle/car_controller.h), behind vehicle/car_missions.h.
//
// A race, as the car lives it (N = 1..5, the numbers from kRaces):
//
//   Free --enter RaceNIcon--> Offered --accept--> Countdown --6 s--> Racing --FinishRaceN--> Free
//     ^    (panel, handbrake   |  ^ leave icon:     (start point,      (clock,    (paid, finished
//     |     held 2 s)          |  | panel hidden    cameras 1-2-3,     course on,  panel, course
//     +------------------------+--+                 "3" "2" "1")       "START")    reset)
//                                                                 --limit + 2 s--> Free (failed
//                                                                                  panel, reset)
//
// The offers react only with `inmission` 0 (so not while racing or drifting); during the countdown
// `inmission` is still 0. A second accept of the same race while its sequence runs is ignored (one
// sequence per race: two would run two clocks and two time-outs on one course).
//
// Each finish also keeps the race's best time ("raceNbest", seconds) and shows it on the offer
// panel's "RaceNBest" label.
//
// Trigger-enter tests, in order, each independent: "DriftIcon"; "Race1Icon" .. "Race5Icon";
// "FinishRace1" .. "FinishRace5"; "Speed120", "Speed80", "Speed140", "Speed200" (speed_bands.h).

#include <string_view>

#include "vehicle/car_missions.h"

namespace activities {

enum class CourseResetKind { Links11, Links110 };  // ResetCheckpoints / ResetCheckpoints4

struct RaceRules {
  int number;
  float limit_s;                 // time limit
  std::string_view reward;       // wallet operation paid at the finish
  bool switches_traffic;         // AICars off at START, on at the end
  int hides_icons_up_to;         // races 1 .. this hide their icons while racing (0: none)
  CourseResetKind finish_reset, timeout_reset;
};

inline constexpr RaceRules kRaces[] = {
    {1, 45, "Race1Cash", true, 0, CourseResetKind::Links11, CourseResetKind::Links11},
    {2, 100, "Race2Cash", false, 0, CourseResetKind::Links11, CourseResetKind::Links11},
    {3, 70, "Race3Cash", false, 0, CourseResetKind::Links11, CourseResetKind::Links11},
    {4, 360, "Race4Cash", false, 3, CourseResetKind::Links110, CourseResetKind::Links110},
    {5, 70, "Race5Cash", false, 4, CourseResetKind::Links110, CourseResetKind::Links11},
};

inline constexpr float kDriftQuestSeconds = 120.0f;
inline constexpr float kHandbrakeHoldSeconds = 2.0f;
inline constexpr float kCountdownStepSeconds = 2.0f;

class RaceMissions final : public CarMissions {
 public:
  void Connect(VKT_CarControllerV3& car) override;
  void TriggerEnter(VKT_CarControllerV3& car, engine::Collider& other) override;
  void TriggerExit(VKT_CarControllerV3& car, engine::Collider& other) override;
  void AcceptRace(VKT_CarControllerV3& car, int n) override;
  void AcceptQuest(VKT_CarControllerV3& car) override;
};

// Installs the activities' missions for every car of the run (idempotent).
void install_car_missions();

}  // namespace activities
