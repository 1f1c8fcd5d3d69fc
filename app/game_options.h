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
  std::string server;        // --server HOST:PORT (empty: content/settings.json, else the embedded server)
  bool host_online = false;  // the embedded server listens on the LAN
};

// False with a one-line message for an unknown flag or a bad value.
bool parse_game_options(int argc, char** argv, GameOptions& out, std::string& error);
std::string game_usage();
