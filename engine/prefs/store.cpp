#include "engine/prefs/store.h"

// [SECTION] the file's layout and helpers
// [SECTION] opening: checks, moving a bad file aside, memory fallback
// [SECTION] reads and writes
// [SECTION] whole-store export and import
//
// Durability: the database runs in WAL mode with synchronous=NORMAL. A commit then appends its
// pages to the log with write() and returns without an fsync. The data is in the kernel's page
// cache from that moment, so it survives a crash or SIGKILL of our process (the next open replays
// the log); only a power cut or kernel crash can lose the last commits, and even then the
// database stays consistent because checkpoints sync the log before copying it. That is the
// guarantee a game's preferences need, at ~15 us per write instead of the milliseconds that an
// fsync per write (synchronous=FULL) would cost on every payout.

#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/platform/log.h"
#include "engine/prefs/checkpointer.h"

namespace engine {

// [SECTION] the file's layout and helpers ---------------------------------------------------------

namespace {

// PRAGMA application_id of our files ("DTpr"), so another program's database is never taken for
// ours even when it happens to have a table called prefs.
constexpr int kApplicationId = 0x44547072;

// The value column has no declared type on purpose: with REAL affinity SQLite may store a float
// with no fractional part as an integer and turn -0.0 into 0.0; untyped, a float stays a REAL bit
// for bit. Keys and texts are TEXT bound with their length, which keeps any bytes (SQLite does
// not check UTF-8 and compares keys with memcmp, so keys are case-sensitive).
constexpr const char* kCreateSchema =
    "CREATE TABLE prefs("
    "  key   TEXT NOT NULL PRIMARY KEY,"
    "  type  INTEGER NOT NULL,"  // 0 integer, 1 float, 2 text
    "  value"                    // a float NaN is stored as NULL (SQLite turns NaN into NULL)
    ") WITHOUT ROWID;";

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

enum Kind : int { kIntKind = 0, kFloatKind = 1, kTextKind = 2 };

std::string errno_text(int err) { return std::strerror(err); }

bool path_exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::string parent_of(const std::string& p) {
  auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// mkdir -p; true when the folder exists afterwards.
bool make_dirs(const std::string& dir, mode_t mode) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      const std::string part = dir.substr(0, i);
      if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A key as it may appear in a log line: printable ASCII as is, other bytes as \xNN.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// First column of the first row of `sql` as text ("" when there is no row).
int query_text(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  out.clear();
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (text) out.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

int query_int(sqlite3* db, const char* sql, long long& out) {
  std::string text;
  int rc = query_text(db, sql, text);
  if (rc == SQLITE_OK) out = std::strtoll(text.c_str(), nullptr, 10);
  return rc;
}

// Codes that mean "we may not write here" rather than "this file is not a good database".
bool is_permission_error(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_FULL:
      return true;
    default:
      return false;
  }
}

bool has_sqlite_header(const std::string& path) {
  static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  char head[16] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

int wal_hook(void* checkpointer, sqlite3*, const char*, int pages) {
  static_cast<WalCheckpointer*>(checkpointer)->log_grew(pages);
  return SQLITE_OK;
}

}  // namespace

// [SECTION] opening: checks, moving a bad file aside, memory fallback ------------------------------

PreferenceStore::PreferenceStore(std::string path) : path_(std::move(path)) {}

PreferenceStore::~PreferenceStore() { close_db(); }

std::string PreferenceStore::default_path() {
  std::string base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {  // the XDG rules ignore a relative path
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  const std::string dir = base + "/drivetown";
  // A folder we can't make is reported by open(), which then keeps the entries in memory.
  make_dirs(dir, 0700);
  return dir + "/prefs.db";
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const std::string& path) {
  std::unique_ptr<PreferenceStore> store(new PreferenceStore(path));
  std::string why;
  const OpenResult first = store->try_open(why);
  if (first == OpenResult::Ok) return store;

  store->fall_back_to_memory();
  store->cache_.clear();
  if (first == OpenResult::NotAFile) {
    log_error("Preferences: " + path + " is not a regular file (" + why +
              "); it is left as it is and preferences are kept in memory for this session.");
    return store;
  }
  if (first == OpenResult::Unwritable) {
    store->load_read_only();  // a read-only file still gives this session its values
    log_error("Preferences: can't write " + path + " (" + why +
              "); keeping preferences in memory for this session.");
    return store;
  }

  // Unreadable: keep the file for whoever wants to look at it, and start afresh.
  std::string aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  for (int n = 2; path_exists(aside) || path_exists(aside + "-wal"); ++n)
    aside = path + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "." +
            std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    log_error("Preferences: " + path + " is unreadable (" + why + ") and can't be moved aside to " +
              aside + " (" + errno_text(errno) + "); keeping preferences in memory for this session.");
    return store;
  }
  // Its log goes along with it: left here, SQLite would replay it into the new file. A rollback
  // journal would be replayed the same way; the shared-memory index is only a cache.
  for (const char* suffix : {"-wal", "-journal"})
    if (path_exists(path + suffix)) std::rename((path + suffix).c_str(), (aside + suffix).c_str());
  if (path_exists(path + "-shm")) unlink((path + "-shm").c_str());
  log_error("Preferences: " + path + " is unreadable (" + why + "); moved it to " + aside +
            " and started from defaults.");

  if (store->try_open(why) != OpenResult::Ok) {
    store->fall_back_to_memory();
    store->cache_.clear();
    log_error("Preferences: can't create " + path + " (" + why +
              "); keeping preferences in memory for this session.");
  }
  return store;
}

PreferenceStore::OpenResult PreferenceStore::try_open(std::string& why) {
  struct stat st;
  const bool exists = stat(path_.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      why = "it is a folder";
      return OpenResult::NotAFile;
    }
    if (!S_ISREG(st.st_mode)) {
      why = S_ISFIFO(st.st_mode) ? "it is a FIFO"
            : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "it is a device"
            : S_ISSOCK(st.st_mode) ? "it is a socket"
                                    : "it is not a file";
      return OpenResult::NotAFile;
    }
    if (access(path_.c_str(), R_OK) != 0) {
      why = "it can't be read: " + errno_text(errno);
      return OpenResult::Unreadable;
    }
    if (access(path_.c_str(), W_OK) != 0) {
      why = "it is read-only";
      return OpenResult::Unwritable;
    }
    // Something that isn't an SQLite file at all is turned away before SQLite opens it, which
    // would discard a "-wal" file lying next to it.
    if (st.st_size > 0 && !has_sqlite_header(path_)) {
      why = "it is not an SQLite database";
      return OpenResult::Unreadable;
    }
  } else {
    const std::string dir = parent_of(path_);
    struct stat dst;
    if (stat(dir.c_str(), &dst) != 0) {
      why = "folder " + dir + " is missing";
      return OpenResult::Unwritable;
    }
    if (!S_ISDIR(dst.st_mode)) {
      why = dir + " is not a folder";
      return OpenResult::Unwritable;
    }
    if (access(dir.c_str(), W_OK) != 0) {
      why = "folder " + dir + " is not writable";
      return OpenResult::Unwritable;
    }
  }

  int rc = sqlite3_open_v2(path_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto fail = [&](int code, const std::string& what) {
    why = what + (db_ ? std::string(": ") + sqlite3_errmsg(db_) : std::string(": ") + sqlite3_errstr(code));
    close_db();
    return is_permission_error(code) ? OpenResult::Unwritable : OpenResult::Unreadable;
  };
  if (rc != SQLITE_OK) return fail(rc, "open");
  sqlite3_extended_result_codes(db_, 1);
  // A file is data, never code: no triggers or views run, and the schema can't reach functions
  // with side effects. (The schema check below also turns away any file that holds them.)
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_busy_handler(db_, prefs_busy_wait, nullptr);

  // Only reads until the file is known to be ours: another program's database is moved aside
  // exactly as it was. The first statement reads the header: a file of garbage fails here with
  // "file is not a database". A truncated or damaged file can still have a good header;
  // quick_check reads every page (cheap: the store is a few pages).
  std::string check;
  rc = query_text(db_, "PRAGMA quick_check", check);
  if (rc != SQLITE_OK) return fail(rc, "check");
  if (check != "ok") {
    why = "damaged: " + check;
    close_db();
    return OpenResult::Unreadable;
  }

  const OpenResult schema = check_schema(why);
  if (schema != OpenResult::Ok) {
    close_db();
    return schema;
  }
  cache_.clear();
  if (!load_entries(db_, why)) {
    close_db();
    return OpenResult::Unreadable;
  }

  // Checkpoints move to a thread with its own connection. Without one (it could not be opened),
  // SQLite's own automatic checkpoint stays on: writes are slower now and then, but the log stays
  // bounded.
  sqlite3* ckpt_db = nullptr;
  rc = sqlite3_open_v2(path_.c_str(), &ckpt_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(ckpt_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_wal_autocheckpoint(db_, 0);
    checkpointer_ = std::make_unique<WalCheckpointer>(ckpt_db, path_);
    sqlite3_wal_hook(db_, wal_hook, checkpointer_.get());
    checkpointer_->request();  // fold in a log left behind by a crashed session
  } else {
    sqlite3_close_v2(ckpt_db);
  }
  return OpenResult::Ok;
}

PreferenceStore::OpenResult PreferenceStore::check_schema(std::string& why) {
  long long app_id = 0, objects = 0;
  int rc = query_int(db_, "PRAGMA application_id", app_id);
  if (rc == SQLITE_OK) rc = query_int(db_, "SELECT count(*) FROM sqlite_schema", objects);
  if (rc != SQLITE_OK) {
    why = std::string("schema: ") + sqlite3_errmsg(db_);
    return is_permission_error(rc) ? OpenResult::Unwritable : OpenResult::Unreadable;
  }
  const bool fresh = app_id == 0 && objects == 0;  // a new (or empty) file
  if (!fresh && app_id != kApplicationId) {
    why = "it is not a Drivetown preference database";
    return OpenResult::Unreadable;
  }
  // Ours holds the one table, as we create it, and nothing else (no trigger, view or index).
  if (!fresh) {
    std::string sql;
    rc = query_text(db_, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", sql);
    if (rc != SQLITE_OK) {
      why = std::string("schema: ") + sqlite3_errmsg(db_);
      return OpenResult::Unreadable;
    }
    std::string ours = kCreateSchema;
    ours.pop_back();  // SQLite keeps the statement without its semicolon
    if (objects != 1 || sql != ours) {
      why = "it holds more than the preference table";
      return OpenResult::Unreadable;
    }
  }

  // Small pages for a small store: a write appends one page to the log, so 1 KB pages make each
  // write copy and cache a quarter of what SQLite's default 4 KB would. (Only a new file takes
  // it; a page size is fixed once the file has content.)
  if (fresh) sqlite3_exec(db_, "PRAGMA page_size = 1024", nullptr, nullptr, nullptr);
  std::string mode;
  rc = query_text(db_, "PRAGMA journal_mode = WAL", mode);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    why = std::string("setup: ") + sqlite3_errmsg(db_);
    return is_permission_error(rc) ? OpenResult::Unwritable : OpenResult::Unreadable;
  }
  if (mode != "wal")
    log_error("Preferences: " + path_ + " can't use a write-ahead log (journal mode " + mode +
              "); every write will sync the file.");

  if (fresh) {
    const std::string create = std::string("BEGIN;") + kCreateSchema +
                               "PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kPrefsSchemaVersion) +
                               "; COMMIT;";
    rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      why = std::string("create: ") + sqlite3_errmsg(db_);
      return is_permission_error(rc) ? OpenResult::Unwritable : OpenResult::Unreadable;
    }
  }
  rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc != SQLITE_OK) {
    why = std::string("unexpected layout: ") + sqlite3_errmsg(db_);
    return OpenResult::Unreadable;
  }
  return OpenResult::Ok;
}

bool PreferenceStore::load_entries(sqlite3* db, std::string& why) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    why = std::string("unexpected layout: ") + sqlite3_errmsg(db);
    return false;
  }
  int unknown = 0;
  auto bytes = [st](int col) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
  };
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string key = bytes(0);
    const int vtype = sqlite3_column_type(st, 2);
    const long long kind = sqlite3_column_int64(st, 1);
    if (kind == kIntKind && vtype == SQLITE_INTEGER) {
      const long long v = sqlite3_column_int64(st, 2);
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        cache_[std::move(key)] = static_cast<std::int32_t>(v);
      else
        ++unknown;
    } else if (kind == kFloatKind && (vtype == SQLITE_FLOAT || vtype == SQLITE_INTEGER)) {
      cache_[std::move(key)] = static_cast<float>(sqlite3_column_double(st, 2));
    } else if (kind == kFloatKind && vtype == SQLITE_NULL) {
      cache_[std::move(key)] = std::numeric_limits<float>::quiet_NaN();
    } else if (kind == kTextKind && (vtype == SQLITE_TEXT || vtype == SQLITE_BLOB)) {
      cache_[std::move(key)] = bytes(2);
    } else {
      ++unknown;
    }
  }
  if (rc != SQLITE_DONE) why = std::string("read: ") + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return false;
  if (unknown > 0)
    log_error("Preferences: " + std::to_string(unknown) + " entries of " + path_ +
              " hold values of an unknown kind; they read as defaults until written again.");
  return true;
}

void PreferenceStore::load_read_only() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string why;
    if (!load_entries(db, why)) cache_.clear();
  }
  sqlite3_close_v2(db);
}

void PreferenceStore::close_db() {
  if (db_) sqlite3_wal_hook(db_, nullptr, nullptr);
  // The checkpointer's connection closes first, so that closing ours (the last one) folds the
  // log into the database and removes it.
  checkpointer_.reset();
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void PreferenceStore::fall_back_to_memory() {
  close_db();
  unsaved_.clear();
}

// [SECTION] reads and writes ----------------------------------------------------------------------

std::int32_t PreferenceStore::get_int(const std::string& key, std::int32_t def) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  const auto* v = std::get_if<std::int32_t>(&it->second);
  return v ? *v : def;
}

float PreferenceStore::get_float(const std::string& key, float def) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  const auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string PreferenceStore::get_string(const std::string& key, const std::string& def) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return def;
  const auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : def;
}

template <class T> void PreferenceStore::set(const std::string& key, T value) {
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    it = cache_.emplace(key, std::move(value)).first;
  } else {
    // Rewriting the same value (bit for bit) is skipped, unless the file missed the last write.
    const T* old = std::get_if<T>(&it->second);
    bool same = false;
    if (old) {
      if constexpr (std::is_same_v<T, float>)
        same = std::memcmp(old, &value, sizeof(float)) == 0;
      else
        same = *old == value;
    }
    if (same && (unsaved_.empty() || !unsaved_.count(key))) return;
    it->second = std::move(value);
  }
  if (!db_) return;  // memory only
  if (save(key, it->second)) {
    if (!unsaved_.empty()) unsaved_.erase(key);
  } else {
    unsaved_.insert(key);
  }
}

void PreferenceStore::set_int(const std::string& key, std::int32_t value) { set(key, value); }
void PreferenceStore::set_float(const std::string& key, float value) { set(key, value); }
void PreferenceStore::set_string(const std::string& key, const std::string& value) { set(key, value); }

bool PreferenceStore::save(const std::string& key, const Value& value) {
  // Keys and texts are bound, never spliced into the SQL; SQLITE_STATIC is safe because the
  // statement is reset before the strings can change.
  int rc = sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) rc = SQLITE_TOOBIG;
  if (rc == SQLITE_OK) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      rc = sqlite3_bind_int(upsert_, 2, kIntKind);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 3, *i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      rc = sqlite3_bind_int(upsert_, 2, kFloatKind);
      if (rc == SQLITE_OK)
        rc = std::isnan(*f) ? sqlite3_bind_null(upsert_, 3) : sqlite3_bind_double(upsert_, 3, *f);
    } else {
      const auto& s = std::get<std::string>(value);
      rc = sqlite3_bind_int(upsert_, 2, kTextKind);
      if (rc == SQLITE_OK && s.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        rc = SQLITE_TOOBIG;
      if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
  }
  if (rc == SQLITE_OK) {
    if (checkpointer_ && checkpointer_->wants_write_lock())
      std::this_thread::sleep_for(std::chrono::microseconds(WalCheckpointer::kYieldMicros));
    rc = sqlite3_step(upsert_);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  if (rc == SQLITE_OK) return true;
  if (!write_error_logged_) {
    write_error_logged_ = true;
    log_error("Preferences: saving \"" + printable(key) + "\" to " + path_ + " failed (" +
              sqlite3_errstr(rc) + "); changes are kept in memory for this session.");
  }
  return false;
}

void PreferenceStore::idle() {
  if (checkpointer_) checkpointer_->request();
  if (!db_ || unsaved_.empty()) return;
  const std::vector<std::string> keys(unsaved_.begin(), unsaved_.end());
  for (const auto& key : keys) {
    auto it = cache_.find(key);
    if (it == cache_.end() || save(key, it->second)) unsaved_.erase(key);
  }
}

// [SECTION] whole-store export and import -------------------------------------------------------

std::vector<std::pair<std::string, PreferenceStore::Entry>> PreferenceStore::entries() const {
  std::vector<std::pair<std::string, Entry>> out(cache_.begin(), cache_.end());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

bool PreferenceStore::replace_all(const std::vector<std::pair<std::string, Entry>>& entries,
                                  const std::string& backup_path, std::string& error) {
  if (!db_) {
    cache_.clear();
    unsaved_.clear();
    for (const auto& [key, value] : entries) cache_[key] = value;
    return true;
  }
  if (path_exists(backup_path)) {
    error = backup_path + " exists already";
    return false;
  }
  // VACUUM INTO writes a consistent copy of the database, log included, to a new file; the
  // file name is bound, never spliced into the statement.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, backup_path.c_str(), -1, SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    error = "can't write the backup " + backup_path + ": " + sqlite3_errmsg(db_);
    return false;
  }
  auto exec = [&](const char* sql) {
    char* msg = nullptr;
    const int r = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (r != SQLITE_OK) error = std::string(sql) + ": " + (msg ? msg : sqlite3_errstr(r));
    sqlite3_free(msg);
    return r == SQLITE_OK;
  };
  if (!exec("BEGIN IMMEDIATE")) return false;
  bool ok = exec("DELETE FROM prefs");
  // save() logs its first failure itself; the transaction is rolled back on any.
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    ok = save(entries[i].first, entries[i].second);
    if (!ok) error = "can't write \"" + printable(entries[i].first) + "\"";
  }
  if (!ok || !exec("COMMIT")) {
    char* msg = nullptr;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &msg);
    sqlite3_free(msg);
    return false;
  }
  cache_.clear();
  unsaved_.clear();
  for (const auto& [key, value] : entries) cache_[key] = value;
  return true;
}

}  // namespace engine
