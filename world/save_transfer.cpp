/*
 * Moves preference entries between the store and a JSON save file, with a catalogue deciding what
 * the file may hold. Export filters the store's entries, has save_file::write build the document
 * and puts the finished file in place. Import has two stages: read_file checks the file without
 * touching the store, then import_entries swaps the whole content in one replace_all call. Each
 * stage explains a failure in Result::message.
 */
#include "world/save_transfer.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/prefs/store.h"
#include "world/game_settings.h"
#include "world/key_bindings.h"

namespace save_transfer {

save_file::Catalogue catalogue(const std::vector<std::string>& car_objects) {
  save_file::Catalogue c = save_file::Catalogue::standard(car_objects);
  // The rebound keys and pad buttons: a key's name ("G", "LeftShift"), a button's ("A",
  // "RightShoulder", "None"); a name that is neither reads as the default when the game loads it.
  for (const KeyAction& a : key_actions())
    for (const char* prefix : {"key.", "pad."}) {
      save_file::KeyRule r;
      // Each action gets two rules, one for its key and one for its pad button, sharing the
      // action's id after the prefix.
      r.key = prefix + std::string(a.id);
      r.type = save_file::KeyRule::Type::Text;
      r.lo = 1;
      r.hi = 16;
      c.add(std::move(r));
    }
  save_file::KeyRule rumble;  // the pads shake (1) or not (0)
  rumble.key = "pad.rumble";
  rumble.type = save_file::KeyRule::Type::Int;
  rumble.lo = 0;
  rumble.hi = 1;
  c.add(std::move(rumble));
  return c;
}

namespace {
std::string& version_slot() {
  // A static inside the function is built on first use, so the version can be set or read at any
  // point of start-up.
  static std::string v = "dev";
  return v;
}
}  // namespace

void set_game_version(std::string version) { version_slot() = std::move(version); }
const std::string& game_version() { return version_slot(); }

// Searching backwards from position 0 can only match at the very start, so this is a prefix test.
bool kept_on_import(const std::string& key) { return key.rfind(settings_keys::kPrefix, 0) == 0; }

std::string file_beside(const engine::PreferenceStore& store) {
  const std::filesystem::path db(store.path());
  // A bare file name has an empty parent path; "." then means the working directory.
  const std::filesystem::path dir = db.has_parent_path() ? db.parent_path() : std::filesystem::path(".");
  return (dir / kFileName).string();
}

Result export_to(const engine::PreferenceStore& store, const std::string& file, const save_file::Catalogue& c,
                 const std::string& game_version) {
  Result r;
  save_file::Entries entries;
  // The machine's settings are left out on purpose, without a line each.
  for (auto& [k, v] : store.entries())
    if (!kept_on_import(k)) entries.emplace_back(k, v);
  const nlohmann::json doc = save_file::write(entries, c, game_version, &r.skipped);
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const std::string tmp = file + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << "\n";
    // Flushed before the check, so that an error in the buffered data, such as a full disk, shows
    // in the stream's state. The enclosing block then closes the file before the rename.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      r.message = "can't write " + file;
      return r;
    }
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    r.message = "can't write " + file;
    return r;
  }
  r.ok = true;
  // Counted from the document, so skipped entries are not included.
  r.entries = doc["entries"].size();
  r.message = "exported " + std::to_string(r.entries) + " entries to " + file;
  return r;
}

bool read_file(const std::string& file, const save_file::Catalogue& c, save_file::Entries& entries, Result& r) {
  // Both outputs are cleared first, so a reused Result or entry list carries nothing over from an
  // earlier call. The failure returns below use the comma operator: they set the message, then
  // yield false.
  r = Result{};
  entries.clear();
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return r.message = file + " can't be read", false;
  if (!S_ISREG(st.st_mode)) return r.message = file + " is not a regular file", false;
  // The size is checked before anything is read into memory; a file of exactly 1048576 bytes still
  // passes.
  if (static_cast<std::size_t>(st.st_size) > kMaxSaveBytes)
    return r.message = file + " is larger than a save can be (1 MiB)", false;
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) return r.message = file + " can't be read", false;
  // Without exceptions the parser returns a discarded value for bad text. An empty file ends up
  // here too.
  const nlohmann::json doc = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return r.message = file + " is not valid JSON; the save is unchanged", false;
  if (!save_file::read(doc, c, entries, r.faults)) return r.message = file + " refused; the save is unchanged", false;
  return true;
}

Result import_entries(engine::PreferenceStore& store, const save_file::Entries& entries, const std::string& file) {
  Result r;
  struct stat st;
  if (!store.persistent()) return r.message = "the save at " + store.path() + " can't be written", r;
  std::string backup = store.path() + ".backup-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  // The time has one-second resolution, so a second import within the same second finds the name
  // taken and gets ".2" appended, then ".3", rather than overwriting the first backup.
  for (int n = 2; stat(backup.c_str(), &st) == 0; ++n)
    backup = store.path() + ".backup-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "." +
             std::to_string(n);
  std::vector<std::pair<std::string, engine::PreferenceStore::Entry>> replace(entries.begin(), entries.end());
  // Counted before the machine's settings are appended, so the message reports only what came from
  // the file.
  r.entries = replace.size();
  // replace_all gets the complete new content, so settings that weren't added here would be lost.
  for (auto& [k, v] : store.entries())
    if (kept_on_import(k)) replace.emplace_back(k, v);
  std::string why;
  if (!store.replace_all(replace, backup, why)) return r.message = why + "; the save is unchanged", r;
  r.ok = true;
  r.backup = backup;
  r.message = "imported " + std::to_string(r.entries) + " entries from " + file + "; the previous save is kept as " +
              backup;
  return r;
}

Result import_from(engine::PreferenceStore& store, const std::string& file, const save_file::Catalogue& c) {
  Result r;
  save_file::Entries entries;
  // On failure r already carries the message and the faults; on success import_entries starts a
  // fresh Result.
  if (!read_file(file, c, entries, r)) return r;
  return import_entries(store, entries, file);
}

}  // namespace save_transfer
