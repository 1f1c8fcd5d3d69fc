/*
 * Finds the content folder afresh for each lookup, reads JSON files from it and turns faults into
 * messages. load_content_json builds its path through content_path, which asks content_dir, and
 * hands faults back as text; content_error is the way out for a caller that cannot go on.
 */
#include "engine/platform/content.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/log.h"

#ifndef DT_SOURCE_CONTENT_DIR
#define DT_SOURCE_CONTENT_DIR ""
#endif

namespace engine {

namespace fs = std::filesystem;

std::string content_dir() {
  if (const char* env = std::getenv("DRIVETOWN_CONTENT"); env && *env) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Climbs from the executable's folder and stops before the root, whose parent is itself and
    // would loop forever. For /opt/game/bin/app it tries /opt/game/bin, /opt/game, then /opt.
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
      if (fs::exists(p / "content" / "settings.json", ec)) return (p / "content").string();
      // An installed game: <prefix>/bin/drivetown reads <prefix>/share/drivetown/content.
      const fs::path installed = p / "share" / "drivetown" / "content";
      if (fs::exists(installed / "settings.json", ec)) return installed.string();
    }
  }
  return DT_SOURCE_CONTENT_DIR;
}

std::string content_path(const std::string& file) { return (fs::path(content_dir()) / file).string(); }

bool load_content_json(const std::string& file, nlohmann::json& out, std::string& error) {
  const std::string path = content_path(file);
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  // With exceptions off, a fault yields a discarded value instead of a throw.
  out = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (out.is_discarded()) {
    // Parse again with exceptions only to get the position of the fault for the message.
    try {
      const auto again = nlohmann::json::parse(ss.str(), nullptr, true, true);
      (void)again;
    } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number too big to hold
      error = path + ": " + e.what();
      return false;
    }
    error = path + ": not valid JSON";
    return false;
  }
  return true;
}

void content_error(const std::string& file, const std::string& what) {
  log_error(file + ": " + what);
  // Skips destructors and atexit handlers; the log has already flushed its line.
  std::_Exit(2);
}

}  // namespace engine
