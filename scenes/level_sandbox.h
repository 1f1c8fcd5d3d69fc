#pragma once
// The level sandbox: scene 101, "level", builds one level file and nothing else (a camera looking
// at the origin when the level has none). `drivetown --level NAME` starts it with
// content/levels/NAME.json (or a path to a .json file); a refused level logs its errors and goes
// back to the main menu, as the game's own levels do.

#include <string>

namespace engine {
class Engine;
}

inline constexpr int kLevelSandboxScene = 101;

void set_sandbox_level(const std::string& file);
const std::string& sandbox_level();
void register_level_sandbox();
