#include "app/game_main.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_audio_record.h"
#include "app/game_benchmark.h"
#include "app/game_options.h"
#include "app/game_save_transfer.h"
#include "world/key_bindings.h"
#include "world/pad_rumble.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/scenes.h"
#include "engine/platform/content.h"
#include "engine/platform/log.h"
#include "engine/platform/open_url.h"
#include "engine/platform/scenario.h"
#include "engine/platform/screenshot.h"
#include "scenes/level_sandbox.h"
#include "scenes/scene_list.h"
#include "engine/prefs/store.h"
#include "services/tandro/network.h"
#include "engine/platform/content.h"
#include <chrono>
#include <thread>
#include "scenes/scenario_words.h"
#include "vehicle/telemetry.h"
#include "vkt/ghost.h"
#include "world/game_settings.h"
#include "world/save_transfer.h"
#include "engine/platform/sdl/window_app.h"

#ifndef DT_VERSION
#define DT_VERSION "dev"
#endif

namespace {

// The room service's settings: content/settings.json "online", then the flags.
bool configure_online(const GameOptions& opt, std::string& error) {
  tandro::NetworkSettings& s = tandro::network_settings();
  nlohmann::json j;
  std::string why;
  if (engine::load_content_json("settings.json", j, why) && j.contains("online")) {
    const auto& o = j["online"];
    s.app = o.value("app", s.app);
    s.send_rate_hz = o.value("send_rate_hz", s.send_rate_hz);
    const int port = o.value("port", static_cast<int>(s.server_port));
    if (port < 1 || port > 65535 || s.send_rate_hz < 1 || s.send_rate_hz > 120)
      return error = "settings.json: online.port or online.send_rate_hz out of range", false;
    s.server_port = static_cast<std::uint16_t>(port);
    const std::string server = o.value("server", std::string());
    if (!server.empty() && !tandro::parse_server_address(server, s.server_host, s.server_port))
      return error = "settings.json: online.server '" + server + "' is not HOST:PORT", false;
  }
  if (!opt.server.empty() && !tandro::parse_server_address(opt.server, s.server_host, s.server_port))
    return error = "--server '" + opt.server + "' is not HOST:PORT", false;
  s.host_online = opt.host_online;
  return true;
}

// The "display" section of content/settings.json: render_scale, 0.25..1 (1 when the section is
// left out). A bad value ends the game with a message naming the file and the key.
float display_render_scale() {
  nlohmann::json settings;
  std::string error;
  if (!engine::load_content_json("settings.json", settings, error)) engine::content_error("settings.json", error);
  const auto section = settings.find("display");
  if (section == settings.end()) return 1.0f;
  if (!section->is_object()) engine::content_error("settings.json", "the \"display\" section must be an object");
  const auto scale = section->find("render_scale");
  if (scale == section->end()) return 1.0f;
  if (!scale->is_number() || !(scale->get<double>() >= 0.25 && scale->get<double>() <= 1.0))
    engine::content_error("settings.json", "display.render_scale must be a number from 0.25 to 1");
  return scale->get<float>();
}

// Resolves --scene: a build index or a registered scene name.
bool resolve_scene(const std::string& s, int& index) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (!s.empty() && end && *end == '\0') {
    if (errno == ERANGE || v < 0 || v > INT_MAX) return false;
    if (!engine::SceneRegistry::instance().by_index(static_cast<int>(v))) return false;
    index = static_cast<int>(v);
    return true;
  }
  if (const auto* e = engine::SceneRegistry::instance().by_name(s)) {
    index = e->index;
    return true;
  }
  return false;
}

}  // namespace

int drivetown_main(int argc, char** argv) {
  GameOptions opt;
  std::string err;
  if (!parse_game_options(argc, argv, opt, err)) {
    std::fprintf(stderr, "drivetown: %s (see --help)\n", err.c_str());
    return 2;
  }
  if (opt.help) {
    std::fputs(game_usage().c_str(), stdout);
    return 0;
  }

  if (!configure_online(opt, err)) {
    std::fprintf(stderr, "drivetown: %s\n", err.c_str());
    return 2;
  }
  const std::string prefs_path = opt.prefs.empty() ? engine::PreferenceStore::default_path() : opt.prefs;
  if (!opt.export_save.empty()) return export_save(prefs_path, opt.export_save);
  if (!opt.import_save.empty()) return import_save(prefs_path, opt.import_save);

  // The best runs of the races are kept beside the save.
  set_ghost_folder((std::filesystem::path(prefs_path).parent_path() / "ghosts").string());

  register_game_scenes();
  if (!opt.level.empty()) set_sandbox_level(opt.level);
  int start_scene = 0;
  if (!resolve_scene(opt.scene, start_scene)) {
    std::fprintf(stderr, "drivetown: --scene %s: no such scene\n", opt.scene.c_str());
    return 2;
  }

  if (opt.benchmark) {
    if (!opt.script.empty()) {
      std::fprintf(stderr, "drivetown: --benchmark drives the car itself; it takes no --script (see --help)\n");
      return 2;
    }
    start_scene = 1;
  }

  engine::ScenarioVocabulary words = game_scenario_words();
  std::vector<engine::ScenarioLine> script;
  if (!opt.script.empty() && !engine::ScenarioParser::load(opt.script, words, script, err)) {
    std::fprintf(stderr, "drivetown: %s\n", err.c_str());
    return 2;
  }

  engine::Engine game;
  std::unique_ptr<engine::PreferenceStore> store =
      engine::PreferenceStore::open(prefs_path);
  game.set_prefs(store.get());
  load_key_bindings(game.prefs());
  save_transfer::set_game_version(DT_VERSION);
  {
    // The player's settings; --render-scale holds for this run without being stored.
    GameSettings settings = load_settings(game.prefs(), opt.headless ? 1.0f : display_render_scale());
    if (opt.render_scale > 0) settings.render_scale = static_cast<float>(opt.render_scale);
    if (opt.benchmark) settings.vsync = false;  // measure the frame, not the display's rate
    apply_settings(settings);
  }
  if (!game.load_scene_now(start_scene)) return 2;
  {
    // Telemetry follows the player's car through every scene: F3 shows the plots.
    engine::SceneObject& t = game.create_object("Telemetry");
    t.add_component<CarTelemetry>(opt.telemetry);
    game.keep_across_loads(t);
    if (!opt.telemetry.empty() && !t.get_component<CarTelemetry>()->csv_error().empty()) return 2;
    // The pad shakes on crashes and kerbs in every scene with a player's car.
    engine::SceneObject& r = game.create_object("PadRumble");
    r.add_component<PadRumble>();
    game.keep_across_loads(r);
  }

  BenchmarkRun bench;
  if (opt.benchmark && !bench.start(game, err, static_cast<float>(opt.seconds))) {
    std::fprintf(stderr, "drivetown: --benchmark: %s\n", err.c_str());
    return 2;
  }

  engine::ScenarioRunner runner(game, opt.script, std::move(script), std::move(words));
  const bool scripted = !opt.script.empty();
  const float dt = 1.0f / 60.0f;
  // A benchmark ends on its own clock (--seconds is its measured time).
  const long frames_limit = opt.benchmark ? opt.frames : frame_limit(opt, dt);
  long frame = 0;

  // --screenshot is taken from the last drawn frame, while the window is still open.
  bool screenshot_failed = false;
  auto take_final_screenshot = [&] {
    if (opt.screenshot.empty()) return;
    std::string why;
    if (!engine::take_screenshot(opt.screenshot, why)) {
      std::fprintf(stderr, "drivetown: --screenshot: %s\n", why.c_str());
      screenshot_failed = true;
    }
    opt.screenshot.clear();
  };
  auto finish = [&]() -> int {
    if (!opt.record_audio.empty() && !finish_audio_recording(game, opt.record_audio)) return 2;
    if (screenshot_failed) return 2;
    if (opt.benchmark) {
      const std::string csv = !opt.benchmark_csv.empty()
                                  ? opt.benchmark_csv
                                  : (std::filesystem::path(prefs_path).parent_path() / "benchmark.csv").string();
      return bench.report(!opt.headless, csv, DT_VERSION);
    }
    if (!scripted) return 0;
    if (runner.status() == engine::ScenarioRunner::Status::Running) {
      std::fprintf(stderr, "%s: the run ended before the scenario did\n", opt.script.c_str());
      return 1;
    }
    std::fprintf(runner.exit_code() == 0 ? stdout : stderr, "%s\n", runner.message().c_str());
    return runner.exit_code();
  };

  // One step of the loop after a frame: false ends the run.
  auto after = [&](engine::Engine&, float frame_dt) -> bool {
    ++frame;
    if (opt.benchmark && !bench.after_frame()) return false;
    if (scripted) {
      runner.after_frame(frame_dt);
      if (!runner.before_frame()) return false;
    }
    if (frames_limit > 0 && frame >= frames_limit) return false;
    return true;
  };
  auto step = [&](engine::Engine& e, float frame_dt) -> bool {
    const bool go_on = after(e, frame_dt);
    if (!go_on) take_final_screenshot();
    return go_on;
  };

  if (!opt.record_audio.empty() && !start_audio_recording(game, opt.record_audio)) return 2;
  if (scripted && !runner.before_frame()) {
    take_final_screenshot();
    return finish();
  }

  if (!opt.headless) {
    engine::WindowOptions wo;
    wo.vsync = current_settings().vsync;
    wo.width = opt.window_w;
    wo.height = opt.window_h;
    wo.fullscreen = opt.fullscreen;
    // The windowed game plays its sound on the audio device (unless it records it); without one it
    // stays silent.
    if (opt.record_audio.empty()) game.service<engine::AudioMixer>().open_device();
    // Links open in the browser only for a player; a scripted run logs them.
    if (!scripted) engine::use_system_browser();
    const int rc = engine::run_windowed(game, wo, [&](engine::Engine& e) {
      return step(e, e.time().unscaled_delta_time);
    });
    if (rc == 3) return 3;  // no display: the window layer has said so
    return finish();
  }
  // Online, the other players live in real time: a headless game then keeps to the clock.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    game.frame(dt);
    if (!step(game, dt)) break;
    const auto* net = game.find_service<tandro::Network>();
    if (net && net->client().state() != tandro::ClientState::Disconnected) {
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    } else {
      next = std::chrono::steady_clock::now();
    }
  }
  return finish();
}

