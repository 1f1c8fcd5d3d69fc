// VKT_CarControllerV3, sound.
//
//   [STEPS]  the car's sound sources and their updates, called from creation, the frame, the
//            physics step, the engine start and the gear change (car_controller_core.cpp and
//            car_controller_powertrain.cpp); filled in with the vehicle audio (until then the
//            car is silent)
#include "vehicle/car_controller.h"

// =============================================================================================
// [STEPS]
// =============================================================================================

void VKT_CarControllerV3::CreateAudios() {}
void VKT_CarControllerV3::EngineSounds() {}
void VKT_CarControllerV3::ReversingSound() {}
void VKT_CarControllerV3::OtherSounds() {}
void VKT_CarControllerV3::TurboSoundStep() {}
void VKT_CarControllerV3::BoostSoundStep(bool /*boosting*/) {}
void VKT_CarControllerV3::PlayEngineStartSound() {}
void VKT_CarControllerV3::PlayGearShiftSound() {}
