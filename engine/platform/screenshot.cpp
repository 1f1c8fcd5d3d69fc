/*
 * Keeps one process-wide screenshot callback, created empty on first use, and forwards each
 * request to it; setting nullptr makes take_screenshot() fail with an error again.
 */
#include "engine/platform/screenshot.h"

namespace engine {

namespace {
ScreenshotHandler& handler() {
  static ScreenshotHandler h;
  return h;
}
}  // namespace

void set_screenshot_handler(ScreenshotHandler h) { handler() = std::move(h); }

bool take_screenshot(const std::string& path, std::string& error) {
  if (!handler()) {
    error = "screenshots need a window (run without --headless, under a display or Xvfb)";
    return false;
  }
  return handler()(path, error);
}

}  // namespace engine
