// Content files: a file that cannot be read as JSON gives a message naming it, never an exception.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/content.h"

namespace fs = std::filesystem;

TEST(ContentJson, BadFilesGiveAMessageNamingTheFileAndTheFault) {
  const fs::path dir = fs::temp_directory_path() / ("dt_content_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  ::setenv("DRIVETOWN_CONTENT", dir.c_str(), 1);
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{\"a\": 1,}", "syntax error"},
      {"{\"mass\": 1e999}", "number overflow"},  // too big for a double: once an uncaught exception
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(dir / "bad.json") << c.text;
    nlohmann::json j;
    std::string error;
    EXPECT_FALSE(engine::load_content_json("bad.json", j, error));
    EXPECT_NE(error.find("bad.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  nlohmann::json j;
  std::string error;
  EXPECT_FALSE(engine::load_content_json("missing.json", j, error));
  EXPECT_NE(error.find("missing.json: cannot be read"), std::string::npos) << error;
  ::unsetenv("DRIVETOWN_CONTENT");
  fs::remove_all(dir);
}
