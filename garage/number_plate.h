#pragma once
// NumberPlate: one plate text for every car, stored under "LicensePlate" and shown on the two
// 3-D plate texts of the car, the objects tagged "PlateFront" and "PlateBack".
//   start        read the stored text, find the plates, label them (a missing plate is skipped)
//   every frame  the same, but only while the main menu (scene 0) is loaded, so that a showroom
//                car that has just replaced the last one shows the text from the next frame on
//   SetLicensePlate  read the input field tagged "InputField", label the plates found last and
//                store the text at once; no input field: nothing happens
// The text is taken as typed: no trimming and no change of case; the field's own character limit
// is the only limit.

#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"

class NumberPlate : public engine::Behaviour {
 public:
  std::string LicensePlate;                            // the text last read or set
  engine::Ref<engine::SceneObject> InputField;         // found by its tag when the text is set
  engine::Ref<engine::SceneObject> LicensePlateFront;  // tagged "PlateFront"
  engine::Ref<engine::SceneObject> LicensePlateBack;   // tagged "PlateBack"

  void SetLicensePlate();

  void on_start() override { ShowStored(); }
  void on_frame() override;

 private:
  void ShowStored();
  void Label();
};
