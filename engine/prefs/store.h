#pragma once
// PreferenceStore: the game's preferences in one SQLite database file.
//
//   auto store = engine::PreferenceStore::open(engine::PreferenceStore::default_path());
//   engine.set_prefs(store.get());
//
// Contract (see engine/core/preferences.h for the game's side):
//  - Entries are 32-bit signed integers, 32-bit floats or texts under case-sensitive keys. Keys and
//    texts may hold any bytes (NUL included); the empty key is a key like any other.
//  - A read of an absent entry, or of an entry of another type, returns the caller's default.
//    Writing a key with another type replaces the entry and its type.
//  - Reads come from memory (the whole store is loaded at open; usually under a hundred entries).
//  - When set_* returns, the entry is in the database's write-ahead log: a crash or kill of the
//    process after that point keeps it. (A power cut may lose the last moments of writes, never
//    the file.) A write costs one small append to the log, typically 10 to 20 microseconds;
//    it never waits for the log to be copied into the database file, which a thread of the store
//    does in the background.
//  - Nothing here crashes or throws on a bad file: a regular file that isn't our store (garbage,
//    a truncated file, another program's database, our table with anything else beside it such
//    as a trigger) is renamed to PATH.corrupt-<unix time> with an error in the log, and the store
//    starts empty. A path that is not a regular file (a folder, a FIFO, a device) is never
//    touched: the store keeps its entries in memory, with an error naming what is there. A path that can't be written at
//    all gives a store that keeps its entries in memory for the session, again with an error.
//    A write that fails later (a full disk) logs one error and the value stays readable for the
//    session; idle() retries writing it.
//  - Only one thread (the engine's main thread) may call the store.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/preferences.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class WalCheckpointer;

class PreferenceStore final : public Preferences {
 public:
  // Opens (or creates) the database at `path`. Never fails: see the contract above for what a bad
  // or unwritable file gives.
  static std::unique_ptr<PreferenceStore> open(const std::string& path);
  // $XDG_DATA_HOME/drivetown/prefs.db, else ~/.local/share/drivetown/prefs.db. Creates the
  // folder (mode 0700) when it is missing.
  static std::string default_path();

  ~PreferenceStore() override;
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  std::int32_t get_int(const std::string& key, std::int32_t def = 0) override;
  float get_float(const std::string& key, float def = 0.0f) override;
  std::string get_string(const std::string& key, const std::string& def = "") override;
  void set_int(const std::string& key, std::int32_t value) override;
  void set_float(const std::string& key, float value) override;
  void set_string(const std::string& key, const std::string& value) override;
  // Asks the background thread to fold the log into the database now, and retries writes that
  // failed earlier. Never blocks.
  void idle() override;

  // Every entry, sorted by key (a save export reads them all).
  using Entry = std::variant<std::int32_t, float, std::string>;
  std::vector<std::pair<std::string, Entry>> entries() const;
  // Replaces every entry with `entries` in one transaction (a save import). First the database
  // as it is now is copied whole to `backup_path` (which must not exist); nothing is replaced
  // when that copy or the transaction fails. A store in memory replaces its entries and makes
  // no backup. False with the reason in error.
  bool replace_all(const std::vector<std::pair<std::string, Entry>>& entries, const std::string& backup_path,
                   std::string& error);

  const std::string& path() const { return path_; }
  // False when the store fell back to memory (nothing is written to disk).
  bool persistent() const { return db_ != nullptr; }

 private:
  using Value = std::variant<std::int32_t, float, std::string>;
  enum class OpenResult { Ok, Unreadable, Unwritable, NotAFile };

  explicit PreferenceStore(std::string path);
  OpenResult try_open(std::string& why);
  OpenResult check_schema(std::string& why);
  bool load_entries(sqlite3* db, std::string& why);
  void load_read_only();
  void close_db();
  void fall_back_to_memory();
  template <class T> void set(const std::string& key, T value);
  bool save(const std::string& key, const Value& value);

  std::string path_;
  std::unordered_map<std::string, Value> cache_;
  std::unordered_set<std::string> unsaved_;  // keys whose last write did not reach the file
  sqlite3* db_ = nullptr;                    // the main thread's connection; null in memory mode
  sqlite3_stmt* upsert_ = nullptr;
  std::unique_ptr<WalCheckpointer> checkpointer_;
  bool write_error_logged_ = false;
};

}  // namespace engine
