#pragma once
// Moving the player's progress in and out of the game as a save file (economy/save_file.h): the
// command line's --export-save / --import-save and the settings screen's EXPORT SAVE / IMPORT
// SAVE run this same code.
//
// The catalogue is the save file's standard one for the given car object names (their tuning
// entries) plus the rebound keys ("key.<action>").
//
// An import replaces the whole store with the file's entries, except the entries that belong to
// this machine rather than to the progress: the settings ("settings.*", world/game_settings.h),
// which the file never holds and which stay as they are. The database as it was is copied beside
// itself first (PATH.backup-<unix time>).

#include <cstddef>
#include <string>
#include <vector>

#include "economy/save_file.h"

namespace engine {
class PreferenceStore;
}

namespace save_transfer {

inline constexpr std::size_t kMaxSaveBytes = 1 << 20;  // a save is a few kilobytes
inline constexpr const char* kFileName = "drivetown-save.json";

save_file::Catalogue catalogue(const std::vector<std::string>& car_objects);
// The build's version that exports write (the game sets it at start; "dev" until then).
void set_game_version(std::string version);
const std::string& game_version();
// Entries an import leaves as they are (the machine's settings).
bool kept_on_import(const std::string& key);
// The file the settings screen writes and reads: kFileName beside the store's database.
std::string file_beside(const engine::PreferenceStore& store);

struct Result {
  bool ok = false;
  std::string message;              // what happened, one line ("imported 42 entries from ...")
  std::vector<std::string> faults;  // a refused import: one line per fault, naming the key
  std::vector<std::string> skipped; // an export: entries the catalogue doesn't know, left out
  std::size_t entries = 0;          // written or read
  std::string backup;               // an import: where the replaced save was copied
};

// Writes every entry the catalogue knows to `file` (through FILE.part, renamed over it).
Result export_to(const engine::PreferenceStore& store, const std::string& file, const save_file::Catalogue& c,
                 const std::string& game_version);
// Reads and checks `file` whole: true with its entries; false with r.message (and r.faults).
bool read_file(const std::string& file, const save_file::Catalogue& c, save_file::Entries& entries, Result& r);
// Replaces the store's entries with checked ones (read_file's), keeping the machine's settings.
Result import_entries(engine::PreferenceStore& store, const save_file::Entries& entries, const std::string& file);
// read_file, then import_entries: all or nothing.
Result import_from(engine::PreferenceStore& store, const std::string& file, const save_file::Catalogue& c);

}  // namespace save_transfer
