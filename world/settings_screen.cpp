/*
 * Builds the settings overlay in code and keeps its controls in step with the current
 * GameSettings. A button copies those settings, alters one field, passes the copy to
 * change_settings and refreshes every control through show; a slider's listener does the same but
 * refreshes only its own readout. Export and import run save_transfer on the file beside the
 * store, and an import needs two clicks. A successful import reloads scene 0, where a notice kept
 * outside the screen makes the newly built one open itself.
 */
#include "world/settings_screen.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/prefs/store.h"
#include "engine/time/time.h"
#include "vkt/scene_kit.h"
#include "world/key_bindings.h"
#include "world/save_transfer.h"

namespace kit = scene_kit;
using engine::Vec2;
using engine::Vec4;

namespace {

namespace lim = settings_limits;

// What the next menu shows once it is up after an import.
std::string g_pending_notice;

// The order a click steps through (the full draw distance last, as the farthest).
constexpr int kDrawDistanceOrder[] = {250, 400, 550, 0};

// Taking the array by reference keeps its length, so the step wraps without a separate count: in
// kDrawDistanceOrder 550 leads to 0 (full), and 0 leads back to 250.
template <std::size_t N>
int next_of(const int (&list)[N], int now) {
  for (std::size_t i = 0; i < N; ++i)
    if (list[i] == now) return list[(i + 1) % N];
  // A value missing from the list, say 300, restarts the cycle at the first choice.
  return list[0];
}

// The label is found by name: a button "Shadows" needs a child "ShadowsText". Renaming either one
// alone makes set_caption silently do nothing, as a missing button or label gives null.
engine::TextLabel* caption_of(engine::Button* b) {
  if (!b) return nullptr;
  engine::SceneObject* t = b->object().find_child(std::string(b->object().name()) + "Text");
  return t ? t->get_component<engine::TextLabel>() : nullptr;
}
void set_caption(engine::Button* b, const std::string& text) {
  if (engine::TextLabel* t = caption_of(b)) t->text = text;
}

// Rounds to the nearest whole number, halves away from zero: 72.5 becomes "73 %". The volume
// setters round the same way, so the readout and the stored number agree.
std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v))) + " %"; }
std::string times(float v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2fx", static_cast<double>(v));
  return buf;
}
std::string degrees(float v) { return std::to_string(static_cast<int>(std::lround(v))) + "°"; }
// Snaps to the nearest multiple of step: 1.23 with a step of 0.05 is 24.6 steps, rounded to 25,
// which gives 1.25.
float to_step(float v, float step) { return std::round(v / step) * step; }

// The store behind the engine's preferences, when it is the file one (the save needs a file).
engine::PreferenceStore* file_store() { return dynamic_cast<engine::PreferenceStore*>(&engine::prefs()); }

}  // namespace

std::string SettingsScreen::shadows_caption(int texels) {
  switch (texels) {
    case 0: return "OFF";
    case 1024: return "LOW  1024";
    case 2048: return "MEDIUM  2048";
    case 4096: return "HIGH  4096";
  }
  // A size without a name of its own is shown as the bare number, so the button is never left
  // blank.
  return std::to_string(texels);
}

std::string SettingsScreen::draw_distance_caption(int metres) {
  switch (metres) {
    case 0: return "FULL";
    case 250: return "SHORT  250 m";
    case 400: return "MEDIUM  400 m";
    case 550: return "LONG  550 m";
  }
  // Other distances keep their number: 300 reads "300 m".
  return std::to_string(metres) + " m";
}

void SettingsScreen::Open() {
  object().set_active(true);
  // The controls are filled on each opening, so settings changed while the screen was hidden show
  // up.
  show();
}

void SettingsScreen::Close() {
  // Drops a half-confirmed import, so that after reopening the screen the first click only asks
  // again.
  confirming_ = false;
  set_caption(ImportSave.get(), "IMPORT SAVE");
  status("");
  object().set_active(false);
}

// Copies the current settings into the controls and changes no setting itself. Controls whose
// reference is empty are skipped.
void SettingsScreen::show() {
  const GameSettings& s = current_settings();
  auto put = [](const engine::Ref<engine::Slider>& r, float v) {
    // Set silently so that the slider's listener does not run and write the value straight back as
    // a change by the player.
    if (engine::Slider* sl = r.get()) sl->set_value_silently(v);
  };
  put(MasterVolume, static_cast<float>(s.master_volume));
  put(EngineVolume, static_cast<float>(s.engine_volume));
  put(EffectsVolume, static_cast<float>(s.effects_volume));
  put(CameraDistance, s.camera_distance);
  put(FieldOfView, static_cast<float>(s.field_of_view));
  // The setting is a fraction and the slider works in percent: 0.75 is shown as 75. The slider's
  // setter divides by 100 again.
  put(RenderScale, s.render_scale * 100.0f);
  set_caption(Units.get(), s.units == units::Speed::Mph ? "MPH" : "KM/H");
  set_caption(CameraView.get(), VKT_CarCamera::mode_name(s.camera_view));
  set_caption(Shadows.get(), shadows_caption(s.shadows));
  set_caption(DrawDistance.get(), draw_distance_caption(s.draw_distance));
  set_caption(VSync.get(), s.vsync ? "ON" : "OFF");
  if (engine::TextLabel* p = SavePath.get()) {
    // Null when the preferences are not the file store; export and import refuse in that case too.
    const engine::PreferenceStore* store = file_store();
    p->text = store ? "File: " + save_transfer::file_beside(*store) : "File: (the save is kept in memory)";
  }
}

void SettingsScreen::change(const GameSettings& s) {
  // show reads current_settings again instead of using s, so the captions follow what is in force
  // after the call.
  change_settings(engine::prefs(), s);
  show();
}

void SettingsScreen::NextUnits() {
  GameSettings s = current_settings();
  s.units = s.units == units::Speed::Kmh ? units::Speed::Mph : units::Speed::Kmh;
  change(s);
}
void SettingsScreen::NextCameraView() {
  GameSettings s = current_settings();
  // Steps through the modes by number and wraps after the last. This needs the enum to run from 0
  // to kModeCount - 1 without gaps.
  s.camera_view = static_cast<VKT_CarCamera::Mode>((static_cast<int>(s.camera_view) + 1) % VKT_CarCamera::kModeCount);
  change(s);
}
void SettingsScreen::NextShadows() {
  GameSettings s = current_settings();
  s.shadows = next_of(lim::kShadowChoices, s.shadows);
  change(s);
}
void SettingsScreen::NextDrawDistance() {
  GameSettings s = current_settings();
  // Uses the click order from the top of the file, because 0 means the farthest distance here and
  // would come first in numeric order.
  s.draw_distance = next_of(kDrawDistanceOrder, s.draw_distance);
  change(s);
}
void SettingsScreen::NextVSync() {
  GameSettings s = current_settings();
  s.vsync = !s.vsync;
  change(s);
}

// Writes the outcome of an export or import in two lines. An empty fault clears the one left by an
// earlier attempt.
void SettingsScreen::status(const std::string& line, const std::string& fault, bool refused) {
  if (SaveStatus) {
    SaveStatus->text = line;
    // Set on each call, so the red of a refusal does not stay on a later success.
    SaveStatus->color = refused ? Vec4{1.0f, 0.55f, 0.5f, 1} : kit::kAccent;
  }
  if (SaveFault) SaveFault->text = fault;
}

void SettingsScreen::ExportTheSave() {
  // Any export cancels a waiting import confirmation; the caption has to go back together with the
  // flag, or the button would promise an import that the next click only asks about.
  confirming_ = false;
  set_caption(ImportSave.get(), "IMPORT SAVE");
  engine::PreferenceStore* store = file_store();
  if (!store) return status("The save is kept in memory: there is nothing to export", "", true);
  // The catalogue is built for each export from the car names given at creation, so the cars' own
  // entries are recognised.
  const save_transfer::Result r = save_transfer::export_to(*store, save_transfer::file_beside(*store),
                                                           save_transfer::catalogue(carObjects), save_transfer::game_version());
  if (!r.ok) return status("Export refused: " + r.message, "", true);
  status("Exported " + std::to_string(r.entries) + (r.entries == 1 ? " entry" : " entries"));
}

// Works as a two-step switch: confirming_ remembers that the question was asked, and the second
// click does the import. Without a file store it refuses before asking.
void SettingsScreen::ImportTheSave() {
  engine::PreferenceStore* store = file_store();
  if (!store) return status("The save is kept in memory: there is nothing to import into", "", true);
  if (!confirming_) {
    // The first click only asks: an import replaces everything the player has.
    confirming_ = true;
    set_caption(ImportSave.get(), "CONFIRM IMPORT");
    return status("This replaces your progress: click CONFIRM IMPORT");
  }
  // Reset before the attempt, so a refused file needs both clicks again.
  confirming_ = false;
  set_caption(ImportSave.get(), "IMPORT SAVE");
  const save_transfer::Result r =
      save_transfer::import_from(*store, save_transfer::file_beside(*store), save_transfer::catalogue(carObjects));
  // There is room for one fault, so only the first is shown. A refusal returns here, before time
  // is stopped or the scene reloaded.
  if (!r.ok) return status(r.message, r.faults.empty() ? "" : r.faults.front(), true);
  // Nothing of this scene may write its older values over the imported ones: the physics stops
  // now and the main menu is built again from the new store at the end of the frame.
  engine::Time::set_time_scale(0.0f);
  // Refreshes the bindings from the imported entries, so that the keys in use match the new store.
  load_key_bindings(*store);
  // Kept outside the screen because this one goes away with its scene; build_settings_screen picks
  // the text up in the next menu.
  g_pending_notice = "Imported";
  status("Imported");
  engine::load_scene(0);
}

void SettingsScreen::on_late_frame() {
  // Late, so that the pause (which reads Escape in its frame) still sees this screen up.
  if (engine::Engine::current().input().key_down(engine::Key::Escape)) Close();
}

// Builds the whole screen, connects the references the methods read and leaves it hidden, unless
// an import has left a notice. Sliders start at their lower bound and choice buttons blank until
// Open calls show.
SettingsScreen& build_settings_screen(const std::vector<std::string>& car_objects) {
  auto& canvas = kit::canvas("SettingsCanvas", 45);
  // The dimmed screen behind the box is a button without an action: it takes the clicks that
  // would otherwise reach the scene's controls under it.
  auto& back = kit::button("SettingsScreen", canvas, {0.5f, 0.5f}, {0, 0}, {1920, 1080}, "", {0, 0, 0, 0.62f}, nullptr);
  engine::SceneObject& root = back.object();
  root.get_component<engine::Image>()->corner_radius = 0.0f;
  // PauseCode looks for this tag and leaves Escape alone while it finds it, so one press does not
  // also resume the game under the settings.
  root.set_tag("ModalScreen");
  auto& screen = root.add_component<SettingsScreen>();
  screen.carObjects = car_objects;
  // The callbacks below hold this Ref and test it before use, so one that runs after the screen is
  // gone does nothing.
  engine::Ref<SettingsScreen> me(screen);

  auto& box = kit::panel("SettingsBox", root, {0.5f, 0.5f}, {0, 0}, {1500, 920}, {0.06f, 0.07f, 0.10f, 1.0f});
  box.get_component<engine::Image>()->corner_radius = 18.0f;
  kit::label("SettingsTitle", box, {0.5f, 0}, {0, 26}, {800, 70}, "SETTINGS", 56).bold = true;

  // In the 1500-wide box the left headings run from 70 to 710 and the right ones from 790 to 1430,
  // which leaves 80 between the columns and 70 at the right edge.
  constexpr float kLeft = 70.0f, kRight = 790.0f;  // the two columns' left edges
  // Offsets within a row: the control spans 260 to 590 and the value starts at 600. A slider's
  // value label is 80 wide, so in the left column it ends at 750, short of the right column at
  // 790.
  constexpr float kCaptionW = 250.0f, kControlX = 260.0f, kControlW = 330.0f, kValueX = 600.0f, kValueW = 60.0f;
  auto heading = [&](const std::string& name, float x, float y, const std::string& text) {
    auto& h = kit::label(name, box, {0, 0}, {x, y}, {640, 44}, text, 30, engine::TextLabel::Align::Left);
    h.bold = true;
    h.color = kit::kAccent;
    kit::panel(name + "Rule", box, {0, 0}, {x, y + 46}, {640, 2}, {1, 1, 1, 0.15f});
  };
  auto caption = [&](const std::string& name, float x, float y, const std::string& text) {
    kit::label(name + "Label", box, {0, 0}, {x, y}, {kCaptionW, 54}, text, 28, engine::TextLabel::Align::Left);
  };
  // Adds a row with caption, slider and live value. format and set are plain function pointers, so
  // the lambdas passed in must not capture anything; the setter gets the settings copy as an
  // argument instead.
  auto slider = [&](const std::string& name, float x, float y, const std::string& text, float lo, float hi,
                    std::string (*format)(float), void (*set)(GameSettings&, float)) -> engine::Ref<engine::Slider> {
    caption(name, x, y, text);
    // The extra 7 centres the 40-high slider in a 54-high row: (54 - 40) / 2.
    auto& s = kit::slider(name, box, {0, 0}, {x + kControlX, y + 7}, {kControlW, 40}, lo, hi, lo);
    auto& value = kit::label(name + "Value", box, {0, 0}, {x + kValueX, y}, {kValueW + 20, 54}, "", 26,
                             engine::TextLabel::Align::Right);
    value.color = kit::kAccent;
    auto& v = value.object().add_component<kit::SliderReadout>();
    v.slider = &s;
    v.label = &value;
    v.format = format;
    engine::Ref<kit::SliderReadout> shown(v);
    // The x here is the slider's new value and hides the row's x. The readout is refreshed first,
    // so it follows the handle even when the setting itself stays the same.
    s.add_listener([me, set, shown](float x) {
      if (shown) shown->show();
      if (!me) return;
      GameSettings g = current_settings();
      set(g, x);
      // Small movements often round to the same setting: 72.1 and 72.3 both give 72. Comparing
      // first avoids applying and storing an unchanged value during a drag.
      if (!(g == current_settings())) change_settings(engine::prefs(), g);
    });
    return engine::Ref<engine::Slider>(s);
  };
  // Adds a row whose button calls one of the Next methods through a member pointer.
  auto choice = [&](const std::string& name, float x, float y, const std::string& text,
                    void (SettingsScreen::*op)()) -> engine::Ref<engine::Button> {
    caption(name, x, y, text);
    auto& b = kit::button(name, box, {0, 0}, {x + kControlX, y}, {kControlW, 54}, "", kit::kNeutral,
                          [me, op] { if (me) (me.get()->*op)(); }, 26);
    // The button itself gets no text; this child carries the caption, and its name must be the
    // button's plus "Text" for caption_of to find it.
    kit::label(name + "Text", b.object(), {0.5f, 0.5f}, {0, 0}, {kControlW, 54}, "", 26).bold = true;
    return engine::Ref<engine::Button>(b);
  };

  // --- left: sound, units, camera ---
  heading("SoundTitle", kLeft, 120, "SOUND");
  screen.MasterVolume = slider("MasterVolume", kLeft, 180, "Master", 0, 100, &percent,
                               [](GameSettings& g, float v) { g.master_volume = static_cast<int>(std::lround(v)); });
  screen.EngineVolume = slider("EngineVolume", kLeft, 246, "Engine", 0, 100, &percent,
                               [](GameSettings& g, float v) { g.engine_volume = static_cast<int>(std::lround(v)); });
  screen.EffectsVolume = slider("EffectsVolume", kLeft, 312, "Effects", 0, 100, &percent,
                                [](GameSettings& g, float v) { g.effects_volume = static_cast<int>(std::lround(v)); });
  // The three volumes are stored as integers, so their sliders are set to whole numbers too.
  for (auto* s : {&screen.MasterVolume, &screen.EngineVolume, &screen.EffectsVolume}) (*s)->whole_numbers = true;
  heading("UnitsTitle", kLeft, 404, "UNITS");
  screen.Units = choice("Units", kLeft, 464, "Speed", &SettingsScreen::NextUnits);
  heading("CameraTitle", kLeft, 556, "CAMERA");
  screen.CameraView = choice("CameraView", kLeft, 616, "Starting view", &SettingsScreen::NextCameraView);
  // The setter snaps the distance to steps of 0.05, which the two decimals of times can show
  // exactly.
  screen.CameraDistance =
      slider("CameraDistance", kLeft, 682, "Distance", lim::kCameraDistanceMin, lim::kCameraDistanceMax, &times,
             [](GameSettings& g, float v) { g.camera_distance = to_step(v, 0.05f); });
  screen.FieldOfView = slider("FieldOfView", kLeft, 748, "Field of view", static_cast<float>(lim::kFieldOfViewMin),
                              static_cast<float>(lim::kFieldOfViewMax), &degrees,
                              [](GameSettings& g, float v) { g.field_of_view = static_cast<int>(std::lround(v)); });
  screen.FieldOfView->whole_numbers = true;

  // --- right: graphics, save ---
  heading("GraphicsTitle", kRight, 120, "GRAPHICS");
  screen.Shadows = choice("Shadows", kRight, 180, "Shadows", &SettingsScreen::NextShadows);
  screen.DrawDistance = choice("DrawDistance", kRight, 246, "Draw distance", &SettingsScreen::NextDrawDistance);
  screen.VSync = choice("VSync", kRight, 312, "Vertical sync", &SettingsScreen::NextVSync);
  // The limits are multiplied by 100 to give a slider in percent; the setter turns the value back
  // into a fraction before snapping it to kRenderScaleStep.
  screen.RenderScale = slider("RenderScale", kRight, 378, "Render scale", lim::kRenderScaleMin * 100.0f,
                              lim::kRenderScaleMax * 100.0f, &percent, [](GameSettings& g, float v) {
                                g.render_scale = to_step(v / 100.0f, lim::kRenderScaleStep);
                              });
  auto& note = kit::label("GraphicsNote", box, {0, 0}, {kRight, 436}, {640, 40},
                          "Every change shows at once.", 22, engine::TextLabel::Align::Left);
  note.color = {1, 1, 1, 0.6f};

  heading("SaveTitle", kRight, 556, "SAVE");
  screen.ExportSave = kit::button("ExportSave", box, {0, 0}, {kRight, 616}, {310, 64}, "EXPORT SAVE", kit::kBlue,
                                  [me] { if (me) me->ExportTheSave(); }, 26);
  // Placed 330 to the right of the export button: 310 of width plus a gap of 20, so the pair fills
  // the 640 column. Its text must match the one Close and ExportTheSave restore.
  screen.ImportSave = kit::button("ImportSave", box, {0, 0}, {kRight + 330, 616}, {310, 64}, "IMPORT SAVE", kit::kDanger,
                                  [me] { if (me) me->ImportTheSave(); }, 26);
  auto& path = kit::label("SavePath", box, {0, 0}, {kRight, 692}, {640, 34}, "", 20, engine::TextLabel::Align::Left);
  path.color = {1, 1, 1, 0.7f};
  // Left empty here; show writes the path each time it runs.
  screen.SavePath = &path;
  auto& hint = kit::label("SaveHint", box, {0, 0}, {kRight, 724}, {640, 34},
                          "An import replaces your progress and reloads the menu.", 20, engine::TextLabel::Align::Left);
  hint.color = {1, 1, 1, 0.5f};
  auto& st = kit::label("SaveStatus", box, {0, 0}, {kRight, 762}, {640, 36}, "", 24, engine::TextLabel::Align::Left);
  st.color = kit::kAccent;
  screen.SaveStatus = &st;
  auto& fault = kit::label("SaveFault", box, {0, 0}, {kRight, 796}, {640, 32}, "", 20, engine::TextLabel::Align::Left);
  fault.color = {1.0f, 0.55f, 0.5f, 1};
  screen.SaveFault = &fault;

  screen.SettingsBack = kit::button("SettingsBack", box, {0.5f, 1}, {0, -24}, {300, 74}, "BACK", kit::kGo,
                                    [me] { if (me) me->Close(); }, 32);

  // Hidden only after everything is built and connected. The notice check has to follow, because
  // Open makes the screen active again.
  root.set_active(false);
  if (!g_pending_notice.empty()) {
    screen.Open();
    // Written after Open, which fills the controls but leaves the status line alone.
    screen.SaveStatus->text = g_pending_notice;
    // Cleared so that the notice appears once and later menus start with the screen closed.
    g_pending_notice.clear();
  }
  return screen;
}
