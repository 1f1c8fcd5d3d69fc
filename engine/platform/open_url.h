#pragma once
// Opening an external address in the user's browser. Only http and https addresses are opened,
// through xdg-open started directly (no shell), so an address can never become a command.

#include <functional>
#include <string>

namespace engine {

// True when the address was handed to the opener. Anything but a plain http(s) address is
// refused with a logged error.
bool open_url(const std::string& url);
bool is_openable_url(const std::string& url);
// Who opens an accepted address. By default nobody: the request is logged ("Link not opened in
// this run: URL"), so tests, headless and scenario runs never start an external program. The
// game played in a window asks for the system browser; tests may install an opener of their own
// (an empty function restores the default).
void set_url_opener(std::function<void(const std::string&)> opener);
void use_system_browser();  // xdg-open

}  // namespace engine
