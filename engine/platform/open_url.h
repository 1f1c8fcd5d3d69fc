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
// Tests and headless runs replace the opener (the default starts xdg-open).
void set_url_opener(std::function<void(const std::string&)> opener);

}  // namespace engine
