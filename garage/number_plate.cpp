/*
 * Keeps the plate texts and the stored text in step. ShowStored carries the text from the key to
 * the plates, SetLicensePlate from the input field to the plates and the key, and both label
 * through Label.
 */
#include "garage/number_plate.h"

#include "economy/save_keys.h"
#include "economy/stored_values.h"
#include "engine/core/engine.h"
#include "engine/render/particles.h"
#include "engine/ui/widgets.h"

namespace {
void set_plate(const engine::Ref<engine::SceneObject>& plate, const std::string& text) {
  if (engine::SceneObject* p = plate.get())
    if (auto* t = p->get_component<engine::Text3D>()) t->text = text;
}
}  // namespace

void NumberPlate::ShowStored() {
  LicensePlate = stored::text(save_keys::kLicensePlate, stored::kPlateCharacters);
  LicensePlateFront = engine::find_with_tag("PlateFront");
  LicensePlateBack = engine::find_with_tag("PlateBack");
  Label();
}

void NumberPlate::Label() {
  set_plate(LicensePlateFront, LicensePlate);
  set_plate(LicensePlateBack, LicensePlate);
}

void NumberPlate::on_frame() {
  if (engine::scene_index() == 0) ShowStored();
}

void NumberPlate::SetLicensePlate() {
  InputField = engine::find_with_tag("InputField");
  engine::SceneObject* field = InputField.get();
  if (!field) return;
  auto* input = field->get_component<engine::TextInput>();
  if (!input) return;
  LicensePlate = input->text();
  Label();
  // In scene 0 the next frame reads this key back and relabels the plates, so a text that was only
  // shown and not stored would vanish at once.
  engine::prefs().set_string(save_keys::kLicensePlate, LicensePlate);
}
