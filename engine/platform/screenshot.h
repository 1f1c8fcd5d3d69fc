#pragma once
// Screenshots of the drawn frame. The window layer installs the handler; without a window there
// is nothing to capture and take_screenshot() says so.

#include <functional>
#include <string>

namespace engine {

// Writes a PNG of the last drawn frame to path. False with a message in error on failure.
using ScreenshotHandler = std::function<bool(const std::string& path, std::string& error)>;
void set_screenshot_handler(ScreenshotHandler handler);
bool take_screenshot(const std::string& path, std::string& error);

}  // namespace engine
