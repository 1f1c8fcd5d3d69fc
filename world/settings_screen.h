#pragma once
// SettingsScreen: the player's settings (world/game_settings.h) on one screen over the scene,
// opened from the main menu and from the pause panel, closed by BACK or Escape.
//
//   SOUND     MasterVolume, EngineVolume, EffectsVolume     sliders 0..100 %
//   UNITS     Units                                         km/h or mph (a click switches)
//   CAMERA    CameraView (chase, far chase, bonnet, orbit; a click steps), CameraDistance
//             (0.7..1.5 times the chase framing), FieldOfView (50..90 degrees)
//   GRAPHICS  Shadows (off, 1024, 2048, 4096), DrawDistance (250, 400, 550 m, full), VSync,
//             RenderScale (25..100 % of the window's pixels)
//   SAVE      ExportSave, ImportSave: the save file drivetown-save.json beside the saved game
//             (SavePath shows where), SaveStatus the outcome. ImportSave asks first: its first
//             click turns it into CONFIRM IMPORT, the second imports (closing the screen or
//             exporting takes the question back)
//   SettingsBack closes the screen.
//
// Every change is applied and stored at once. While the screen is up it holds Escape: the pause
// under it stays as it is (its root is tagged "ModalScreen", which PauseCode respects).
//
// An import replaces the saved progress as a whole, so nothing of the running scene may write
// its older values back over it: after a successful import the game reloads the main menu at
// once, reapplies the imported key bindings, and the new menu opens this screen showing
// "Imported". A refused import changes nothing and shows the refusal as the save code words it.
// The file is always the one beside the save; no path is ever typed in.

#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/widgets.h"
#include "world/game_settings.h"

class SettingsScreen : public engine::Behaviour {
 public:
  engine::Ref<engine::Slider> MasterVolume, EngineVolume, EffectsVolume;
  engine::Ref<engine::Button> Units;
  engine::Ref<engine::Button> CameraView;
  engine::Ref<engine::Slider> CameraDistance, FieldOfView;
  engine::Ref<engine::Button> Shadows, DrawDistance, VSync;
  engine::Ref<engine::Slider> RenderScale;
  engine::Ref<engine::Button> ExportSave, ImportSave, SettingsBack;
  engine::Ref<engine::TextLabel> SavePath, SaveStatus, SaveFault;
  std::vector<std::string> carObjects;  // the cars whose tuning the save holds

  void Open();
  void Close();
  void ExportTheSave();
  void ImportTheSave();
  // Step a choice on to the next value (what a click on its control does).
  void NextUnits();
  void NextCameraView();
  void NextShadows();
  void NextDrawDistance();
  void NextVSync();

  // Shows the settings in force on the controls.
  void show();
  void on_late_frame() override;

  // The caption each choice shows.
  static std::string shadows_caption(int texels);
  static std::string draw_distance_caption(int metres);

 private:
  void change(const GameSettings& s);
  void status(const std::string& line, const std::string& fault = "", bool refused = false);
  bool confirming_ = false;  // IMPORT SAVE was clicked once: the next click imports
};

// Builds the screen, closed, on a canvas of its own above the scene's interface. After an import
// it is built open with "Imported" (see above).
SettingsScreen& build_settings_screen(const std::vector<std::string>& car_objects);
