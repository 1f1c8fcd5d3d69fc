#pragma once
// `drivetown --export-save FILE` and `--import-save FILE`: the player's progress as a portable
// JSON file (economy/save_file.h), run instead of the game. Both return the process's exit
// status: 0 done, 2 refused (the message names the file and every fault; the store is untouched).
#include <string>

int export_save(const std::string& prefs_path, const std::string& file);
int import_save(const std::string& prefs_path, const std::string& file);
