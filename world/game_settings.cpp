/*
 * Reads the player's settings from the preference store, puts them into effect and writes changes
 * back. load_settings only checks stored values and builds a GameSettings; nothing takes effect
 * until that is passed to apply_settings, which makes it g_current and hands it to the mixer,
 * display, speed unit and follow cameras. change_settings applies in the same way, then stores the
 * entries that differ from the earlier g_current. Loaded settings must therefore be applied before
 * the first change, since g_current decides what gets written.
 */
#include "world/game_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/render/display.h"
#include "vkt/audio_source_factory.h"

namespace {

using Mode = VKT_CarCamera::Mode;
namespace keys = settings_keys;
namespace lim = settings_limits;

// Holds the struct's own defaults until the first apply_settings, the one place that assigns it.
GameSettings g_current;

// Serves both directions: camera_view_id goes from mode to name, load_settings from name to mode.
// Renaming an id makes choices already stored under it read as the default.
const struct {
  Mode mode;
  const char* id;
} kViews[] = {{Mode::Chase, "chase"}, {Mode::FarChase, "far_chase"}, {Mode::Bonnet, "bonnet"}, {Mode::Orbit, "orbit"}};

// Only logs. The stored entry stays as it is, so the next load reports it again.
void refuse(const std::string& key, const std::string& seen, const std::string& limits) {
  engine::log_error("Preferences: \"" + key + "\" holds " + seen + ", outside " + limits + "; it reads as the default.");
}

std::string show(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Both ends are allowed, and a value outside is replaced, not clamped: 140 in 0..100 gives def,
// not 100.
int whole(engine::Preferences& p, const char* key, int def, int lo, int hi) {
  const int v = p.get_int(key, def);
  if (v >= lo && v <= hi) return v;
  refuse(key, std::to_string(v), std::to_string(lo) + ".." + std::to_string(hi));
  return def;
}

// N comes from the array, so a choice added to settings_limits is accepted and listed in the log
// without a change here.
template <std::size_t N>
int choice(engine::Preferences& p, const char* key, int def, const int (&choices)[N]) {
  const int v = p.get_int(key, def);
  if (std::find(std::begin(choices), std::end(choices), v) != std::end(choices)) return v;
  std::string list;
  for (int c : choices) list += (list.empty() ? "" : ", ") + std::to_string(c);
  refuse(key, std::to_string(v), "{" + list + "}");
  return def;
}

float number(engine::Preferences& p, const char* key, float def, float lo, float hi) {
  const float v = p.get_float(key, def);
  if (std::isfinite(v) && v >= lo && v <= hi) return v;
  refuse(key, show(v), show(lo) + ".." + show(hi));
  return def;
}

}  // namespace

const char* camera_view_id(Mode m) {
  for (const auto& v : kViews)
    if (v.mode == m) return v.id;
  return "chase";
}
const char* units_id(units::Speed u) { return u == units::Speed::Mph ? "mph" : "kmh"; }

GameSettings load_settings(engine::Preferences& p, float render_scale_default) {
  GameSettings s;
  // The clamp comes first because this value is the fallback for the render scale read below: a
  // default of 2.0 becomes 1.0, which number() accepts.
  s.render_scale = std::clamp(render_scale_default, lim::kRenderScaleMin, lim::kRenderScaleMax);
  s.master_volume = whole(p, keys::kMasterVolume, s.master_volume, 0, 100);
  s.engine_volume = whole(p, keys::kEngineVolume, s.engine_volume, 0, 100);
  s.effects_volume = whole(p, keys::kEffectsVolume, s.effects_volume, 0, 100);
  s.shadows = choice(p, keys::kShadows, s.shadows, lim::kShadowChoices);
  s.draw_distance = choice(p, keys::kDrawDistance, s.draw_distance, lim::kDrawDistanceChoices);
  // Read as a number so that a stored 2 is refused instead of counting as on.
  s.vsync = whole(p, keys::kVsync, s.vsync ? 1 : 0, 0, 1) == 1;
  s.render_scale = number(p, keys::kRenderScale, s.render_scale, lim::kRenderScaleMin, lim::kRenderScaleMax);
  // Empty text counts as no entry: the default stays and nothing is logged.
  if (const std::string u = p.get_string(keys::kUnits); !u.empty()) {
    if (u == "kmh" || u == "mph") s.units = u == "mph" ? units::Speed::Mph : units::Speed::Kmh;
    else refuse(keys::kUnits, "\"" + u + "\"", "{kmh, mph}");
  }
  if (const std::string v = p.get_string(keys::kCameraView); !v.empty()) {
    const auto* found = std::find_if(std::begin(kViews), std::end(kViews), [&](const auto& k) { return v == k.id; });
    if (found != std::end(kViews)) s.camera_view = found->mode;
    else refuse(keys::kCameraView, "\"" + v + "\"", "{chase, far_chase, bonnet, orbit}");
  }
  s.camera_distance =
      number(p, keys::kCameraDistance, s.camera_distance, lim::kCameraDistanceMin, lim::kCameraDistanceMax);
  s.field_of_view = whole(p, keys::kFieldOfView, s.field_of_view, lim::kFieldOfViewMin, lim::kFieldOfViewMax);
  return s;
}

namespace {
// Writes the entries of `s` that differ from `was`: a choice the player never made stays absent
// and follows the default of the build that reads it.
void store(engine::Preferences& p, const GameSettings& s, const GameSettings& was) {
  // The comparison is with the settings in force before, not with the defaults: moving a volume
  // from 80 back to 100 writes 100.
  auto put_int = [&](const char* key, int now, int before) {
    if (now != before) p.set_int(key, now);
  };
  put_int(keys::kMasterVolume, s.master_volume, was.master_volume);
  put_int(keys::kEngineVolume, s.engine_volume, was.engine_volume);
  put_int(keys::kEffectsVolume, s.effects_volume, was.effects_volume);
  put_int(keys::kShadows, s.shadows, was.shadows);
  put_int(keys::kDrawDistance, s.draw_distance, was.draw_distance);
  put_int(keys::kVsync, s.vsync ? 1 : 0, was.vsync ? 1 : 0);
  put_int(keys::kFieldOfView, s.field_of_view, was.field_of_view);
  if (s.render_scale != was.render_scale) p.set_float(keys::kRenderScale, s.render_scale);
  if (s.camera_distance != was.camera_distance) p.set_float(keys::kCameraDistance, s.camera_distance);
  if (s.units != was.units) p.set_string(keys::kUnits, units_id(s.units));
  if (s.camera_view != was.camera_view) p.set_string(keys::kCameraView, camera_view_id(s.camera_view));
}
}  // namespace

const GameSettings& current_settings() { return g_current; }

void apply_settings(const GameSettings& s) {
  // Copied before the overwrite so the camera view can be compared below.
  const GameSettings was = g_current;
  g_current = s;
  // Without an engine the mixer and the scene's cameras are skipped, while everything after this
  // block still applies.
  if (engine::Engine* e = engine::Engine::current_or_null()) {
    auto& mixer = e->service<engine::AudioMixer>();
    mixer.set_master_gain(static_cast<float>(s.master_volume) / 100.0f);
    for (int bus = 0; bus < engine::AudioMixer::kBusCount; ++bus)
      mixer.set_bus_gain(bus, static_cast<float>(bus == VKT_AudioSourceFactory::kEngineBus ? s.engine_volume
                                                                                          : s.effects_volume) /
                                  100.0f);
    // A new default view shows at once on the scene's follow cameras; a camera the player has
    // turned to another view since keeps it until the default changes again.
    if (s.camera_view != was.camera_view)
      for (VKT_CarCamera* cam : e->find_components<VKT_CarCamera>(true)) cam->mode = s.camera_view;
  }
  // Starting from the display's present settings keeps the fields not set here. The comparison
  // below spares the display a call when, say, only a volume changed.
  engine::DisplaySettings d = engine::display_settings();
  d.shadow_map_size = s.shadows;
  d.draw_distance_m = static_cast<float>(s.draw_distance);
  d.vsync = s.vsync;
  d.render_scale = s.render_scale;
  if (!(d == engine::display_settings())) engine::set_display_settings(d);
  units::set_speed_unit(s.units);
  VKT_CarCamera::defaultMode = s.camera_view;
  VKT_CarCamera::distanceScale = s.camera_distance;
  VKT_CarCamera::fieldOfView = static_cast<float>(s.field_of_view);
}

void change_settings(engine::Preferences& p, const GameSettings& s) {
  // This copy must precede apply_settings, which overwrites g_current; otherwise store would
  // compare s with itself and write nothing.
  const GameSettings was = g_current;
  apply_settings(s);
  store(p, s, was);
}
