// Every committed fuzz input (the corpus, and each input that once found a fault under
// tests/fuzz/crashes/TARGET/) runs through its target in the normal build: none may crash.
// The scenario targets also take every scenario the game ships, the content target every
// content file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> files_in(const fs::path& dir, const std::string& ext = "") {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) out.push_back(e.path());
  return out;
}

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void replay(const std::string& target, const std::function<int(const std::uint8_t*, std::size_t)>& fn,
            const fs::path& extra_dir, const std::string& extra_ext) {
  const fs::path root = fs::path(DT_SOURCE_DIR) / "tests" / "fuzz";
  std::vector<fs::path> inputs = files_in(root / "corpus" / target);
  for (const auto& p : files_in(root / "crashes" / target)) inputs.push_back(p);
  for (const auto& p : files_in(extra_dir, extra_ext)) inputs.push_back(p);
  ASSERT_GT(inputs.size(), 3u) << "no corpus for " << target;
  for (const auto& p : inputs) {
    SCOPED_TRACE(p.string());
    const std::string b = bytes_of(p);
    EXPECT_EQ(fn(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()), 0);
  }
}

}  // namespace

TEST(FuzzReplay, ScenarioParse) {
  replay("scenario_parse", fuzz_scenario_parse, fs::path(DT_SOURCE_DIR) / "tests" / "e2e", ".scn");
}

TEST(FuzzReplay, ScenarioRun) {
  replay("scenario_run", fuzz_scenario_run, fs::path(DT_SOURCE_DIR) / "tests" / "e2e", ".scn");
}

TEST(FuzzReplay, Content) { replay("content", fuzz_content, fs::path(DT_SOURCE_DIR) / "content", ".json"); }
