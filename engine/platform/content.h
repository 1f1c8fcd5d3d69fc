#pragma once
// Content files (content/*.json): where they are and how to read them with a clear error.
//
// The folder is $DRIVETOWN_CONTENT when set, else content/ beside the executable's parent folder
// (build/drivetown -> content/), else share/drivetown/content beside it (an installed game:
// /usr/bin/drivetown -> /usr/share/drivetown/content), else the source tree's content/ folder.

#include <string>

#include <nlohmann/json.hpp>

namespace engine {

std::string content_dir();
std::string content_path(const std::string& file);
// Reads content/<file>. False with a message naming the file (and the line and column of a
// syntax error) in error.
bool load_content_json(const std::string& file, nlohmann::json& out, std::string& error);
// A content error stops the game: logs "<file>: <what>" at error level and exits with status 2.
[[noreturn]] void content_error(const std::string& file, const std::string& what);

}  // namespace engine
