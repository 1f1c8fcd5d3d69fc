#pragma once
// The game's command line.
#include <string>

struct GameOptions {
  bool headless = false;
  bool help = false;
  std::string scene = "0";   // build index or scene name
  std::string prefs;         // empty: the user's data folder
  long frames = 0;           // 0: no limit
  double seconds = 0.0;      // 0: no limit
  std::string script;
  std::string screenshot;
  double render_scale = 0.0;  // 0: the "display" section of content/settings.json decides
  std::string server;        // --server HOST:PORT (empty: content/settings.json, else the embedded server)
  bool host_online = false;  // the embedded server listens on the LAN
  std::string telemetry;     // CSV of the player car's channels, one row per physics step
  bool benchmark = false;    // drive the benchmark route of the open world and print frame times
  std::string benchmark_csv; // where --benchmark appends its row (default beside the save)
  std::string export_save;   // write the saved progress to this file and exit
  std::string import_save;   // replace the saved progress with this file's and exit
  std::string level;         // --level: the level sandbox's file
};

// The longest --seconds (about 31 years): any frame time turns it into a frame count that fits.
inline constexpr double kMaxSeconds = 1e9;

// The frames a run may last (0: no limit); --seconds counts at least one frame.
long frame_limit(const GameOptions& o, double frame_seconds);

// False with a one-line message for an unknown flag or a bad value.
bool parse_game_options(int argc, char** argv, GameOptions& out, std::string& error);
std::string game_usage();
