#include "app/game_save_transfer.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "economy/save_file.h"
#include "engine/prefs/store.h"
#include "scenes/car_factory.h"
#include "world/key_bindings.h"

#ifndef DT_VERSION
#define DT_VERSION "dev"
#endif

namespace {

constexpr std::size_t kMaxSaveBytes = 1 << 20;  // a save is a few kilobytes

save_file::Catalogue catalogue() {
  std::vector<std::string> cars;
  for (const auto& spec : vehicle_specs()) cars.push_back(spec.object);
  save_file::Catalogue c = save_file::Catalogue::standard(cars);
  // The rebound keys and pad buttons: a key's name ("G", "LeftShift"), a button's ("A",
  // "RightShoulder", "None"); a name that is neither reads as the default when the game loads it.
  for (const KeyAction& a : key_actions())
    for (const char* prefix : {"key.", "pad."}) {
      save_file::KeyRule r;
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

int refuse(const std::string& what) {
  std::fprintf(stderr, "drivetown: %s\n", what.c_str());
  return 2;
}

}  // namespace

int export_save(const std::string& prefs_path, const std::string& file) {
  auto store = engine::PreferenceStore::open(prefs_path);
  std::vector<std::string> skipped;
  save_file::Entries entries;
  for (auto& [k, v] : store->entries()) entries.emplace_back(k, v);
  const nlohmann::json doc = save_file::write(entries, catalogue(), DT_VERSION, &skipped);
  for (const auto& s : skipped) std::fprintf(stderr, "drivetown: --export-save: left out %s\n", s.c_str());
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const std::string tmp = file + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << "\n";
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return refuse("--export-save: can't write " + file);
    }
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    return refuse("--export-save: can't write " + file);
  }
  std::printf("exported %zu entries to %s\n", doc["entries"].size(), file.c_str());
  return 0;
}

int import_save(const std::string& prefs_path, const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) return refuse("--import-save: " + file + " can't be read");
  if (!S_ISREG(st.st_mode)) return refuse("--import-save: " + file + " is not a regular file");
  if (static_cast<std::size_t>(st.st_size) > kMaxSaveBytes)
    return refuse("--import-save: " + file + " is larger than a save can be (1 MiB)");
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  if (!in && !in.eof()) return refuse("--import-save: " + file + " can't be read");
  const nlohmann::json doc = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return refuse("--import-save: " + file + " is not valid JSON; the save is unchanged");
  save_file::Entries entries;
  std::vector<std::string> faults;
  if (!save_file::read(doc, catalogue(), entries, faults)) {
    for (const auto& f : faults) std::fprintf(stderr, "drivetown: --import-save: %s: %s\n", file.c_str(), f.c_str());
    return refuse("--import-save: " + file + " refused; the save is unchanged");
  }
  auto store = engine::PreferenceStore::open(prefs_path);
  if (!store->persistent()) return refuse("--import-save: the save at " + prefs_path + " can't be written");
  std::string backup = prefs_path + ".backup-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 2; stat(backup.c_str(), &st) == 0; ++n)
    backup = prefs_path + ".backup-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "." +
             std::to_string(n);
  std::vector<std::pair<std::string, engine::PreferenceStore::Entry>> replace(entries.begin(), entries.end());
  std::string why;
  if (!store->replace_all(replace, backup, why))
    return refuse("--import-save: " + why + "; the save is unchanged");
  std::printf("imported %zu entries from %s; the previous save is kept as %s\n", entries.size(), file.c_str(),
              backup.c_str());
  return 0;
}
