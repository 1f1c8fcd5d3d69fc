/*
 * Runs one transfer between the preference store and a file, and turns its Result into console
 * output and an exit status. Both directions build the same catalogue from the car object names;
 * success goes to stdout, and refusals and left-out entries go to stderr.
 */
#include "app/game_save_transfer.h"

#include <cstdio>

#include "engine/prefs/store.h"
#include "scenes/car_factory.h"
#include "world/save_transfer.h"

#ifndef DT_VERSION
// Used only when the build defines no version; export_to receives it.
#define DT_VERSION "dev"
#endif

namespace {

int refuse(const std::string& what) {
  std::fprintf(stderr, "drivetown: %s\n", what.c_str());
  return 2;
}

}  // namespace

int export_save(const std::string& prefs_path, const std::string& file) {
  auto store = engine::PreferenceStore::open(prefs_path);
  const save_transfer::Result r = save_transfer::export_to(*store, file, save_transfer::catalogue(car_object_names()), DT_VERSION);
  // Printed before the result is tested, so left-out entries show even when the export fails;
  // alone they don't change the status.
  for (const auto& s : r.skipped) std::fprintf(stderr, "drivetown: --export-save: left out %s\n", s.c_str());
  if (!r.ok) return refuse("--export-save: " + r.message);
  std::printf("%s\n", r.message.c_str());
  return 0;
}

int import_save(const std::string& prefs_path, const std::string& file) {
  // The file is checked before the store is opened, so a refused file never touches it.
  save_file::Entries entries;
  save_transfer::Result r;
  if (!save_transfer::read_file(file, save_transfer::catalogue(car_object_names()), entries, r)) {
    for (const auto& f : r.faults) std::fprintf(stderr, "drivetown: --import-save: %s: %s\n", file.c_str(), f.c_str());
    return refuse("--import-save: " + r.message);
  }
  auto store = engine::PreferenceStore::open(prefs_path);
  r = save_transfer::import_entries(*store, entries, file);
  if (!r.ok) return refuse("--import-save: " + r.message);
  std::printf("%s\n", r.message.c_str());
  return 0;
}
