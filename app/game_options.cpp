/*
 * Turns the command line into a GameOptions and gives the text and the frame count that go with
 * it. parse_game_options walks argv once, left to right, and writes straight into the caller's
 * struct, so a repeated flag keeps its last value and a false return leaves whatever was set
 * before the fault. Numbers go through to_long or to_double first, then through the range test in
 * the flag's own branch. frame_limit is meant for the parsed result, where zero in either limit
 * stands for "not given".
 */
#include "app/game_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {
// Whole numbers and numbers as typed: out of range is an error, not a clamp.
bool to_long(const std::string& s, long& v) {
  // strtol sets errno on overflow but never clears it, hence the reset. "12x" fails because end
  // stops at the x; an empty string needs its own test, since end then already points at the
  // terminator.
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && end && *end == '\0' && errno != ERANGE;
}
bool to_double(const std::string& s, double& v) {
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  // "inf" and "nan" parse in full without a range error, so only isfinite turns them away.
  return !s.empty() && end && *end == '\0' && std::isfinite(v) && errno != ERANGE;
}
}  // namespace

long frame_limit(const GameOptions& o, double frame_seconds) {
  // Seconds win over frames when both are given. At 1/60 s a frame, 10 s gives 600; 0.001 s rounds
  // to 0, which would mean no limit, so it is raised to 1.
  if (o.seconds > 0) return std::max(1L, std::lround(o.seconds / frame_seconds));  // at least one frame
  return o.frames;
}

// Nothing ties this text to parse_game_options: a new flag needs an entry here and a branch there.
std::string game_usage() {
  return "usage: drivetown [options]\n"
         "  --headless        run without a window at a fixed frame time of 1/60 s\n"
         "  --scene N|NAME    start in scene N (0 main menu, 1 open world, 2 online world) or a\n"
         "                    sandbox scene by name (test-track)\n"
         "  --prefs PATH      keep preferences in PATH instead of the user's data folder\n"
         "  --frames N        stop after N frames\n"
         "  --seconds S       stop after S seconds of frames\n"
         "  --script FILE     run a scenario file; the exit status tells whether it held\n"
         "  --screenshot FILE write a PNG of the last frame when the run ends (needs a window)\n"
         "  --render-scale S  draw the world at S (0.25..1) of the window's pixels on each side\n"
         "  --server HOST:PORT  play online on this tandro-server (default: content/settings.json,\n"
         "                    or a server inside the game on loopback)\n"
         "  --host-online     the server inside the game listens on the LAN, so other games can join\n"
         "  --benchmark       drive a fixed route of the open world for a fixed time (content/\n"
         "                    benchmark.json) and print frame times; with --headless, the\n"
         "                    simulation alone. Each run is appended to a CSV beside the save\n"
         "                    (--seconds sets its measured time)\n"
         "  --benchmark-csv FILE  append the benchmark's row to FILE instead\n"
         "  --telemetry FILE.csv  write the player car's telemetry (speed, revs, torque, gear,\n"
         "                    inputs, each wheel's slip and load) to FILE, a row per physics step\n"
         "  --export-save FILE  write the saved progress (cash, cars, paint, tuning, plate, coins,\n"
         "                    rewards) to FILE as JSON, then exit\n"
         "  --import-save FILE  check FILE whole and, when every entry is valid, replace the saved\n"
         "                    progress with it (the old save is kept as a backup), then exit\n"
         "  --level NAME|FILE start in the level sandbox with content/levels/NAME.json or FILE\n"
         "  --help            show this text\n";
}

bool parse_game_options(int argc, char** argv, GameOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Moves i past the value, so the loop doesn't read it as a flag. The next argument is taken
    // whatever it looks like: "--seconds -5" reaches the range test.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = a + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so a bad flag later in the line still fails.
      o.help = true;
    } else if (a == "--scene") {
      if (!value(o.scene)) return false;
    } else if (a == "--prefs") {
      if (!value(o.prefs)) return false;
      // The comma sets the message, then returns false. An empty path is refused because it would
      // read as "use the data folder".
      if (o.prefs.empty()) return error = "--prefs needs a path", false;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!to_long(v, o.frames) || o.frames <= 0) return error = "--frames needs a positive whole number, got '" + v + "'", false;
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!to_double(v, o.seconds) || o.seconds <= 0) return error = "--seconds needs a positive number, got '" + v + "'", false;
      if (o.seconds > kMaxSeconds) return error = "--seconds must be at most 1e9, got '" + v + "'", false;
    } else if (a == "--script") {
      if (!value(o.script)) return false;
    } else if (a == "--level") {
      if (!value(o.level)) return false;
      if (o.level.empty()) return error = "--level needs a level name or file", false;
      // Shares the field with --scene, so whichever of the two comes later picks the scene.
      o.scene = "level";
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (a == "--render-scale") {
      if (!value(v)) return false;
      // Both ends are allowed. Zero is not, which keeps it free to mean that the settings file
      // decides.
      if (!to_double(v, o.render_scale) || o.render_scale < 0.25 || o.render_scale > 1.0)
        return error = "--render-scale needs a number from 0.25 to 1, got '" + v + "'", false;
    } else if (a == "--server") {
      if (!value(o.server)) return false;
      if (o.server.empty()) return error = "--server needs HOST:PORT", false;
    } else if (a == "--host-online") {
      o.host_online = true;
    } else if (a == "--benchmark") {
      o.benchmark = true;
    } else if (a == "--benchmark-csv") {
      if (!value(o.benchmark_csv)) return false;
      if (o.benchmark_csv.empty()) return error = "--benchmark-csv needs a file", false;
    } else if (a == "--telemetry") {
      if (!value(o.telemetry)) return false;
      if (o.telemetry.empty()) return error = "--telemetry needs a file", false;
    } else if (a == "--export-save" || a == "--import-save") {
      std::string& target = a == "--export-save" ? o.export_save : o.import_save;
      if (!value(target)) return false;
      if (target.empty()) return error = a + " needs a file", false;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  // Tested after the loop so the order of the two flags doesn't matter. Empty can stand for "not
  // given" because empty file names were refused above.
  if (!o.export_save.empty() && !o.import_save.empty())
    return error = "--export-save and --import-save can't be used together", false;
  return true;
}
