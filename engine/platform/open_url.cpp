#include "engine/platform/open_url.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include "engine/platform/log.h"

extern char** environ;

namespace engine {

namespace {
void xdg_open(const std::string& url) {
  // posix_spawnp with an argument vector: the address is one argument, never parsed by a shell.
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    log_error("Could not start xdg-open for " + url);
    return;
  }
  // Reap it without blocking the frame: xdg-open returns at once after handing off.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
}

void log_only(const std::string& url) { log_info("Link not opened in this run: " + url); }

std::function<void(const std::string&)>& opener() {
  static std::function<void(const std::string&)> o = log_only;
  return o;
}
}  // namespace

bool is_openable_url(const std::string& url) {
  auto starts = [&](const char* p) {
    const std::string s(p);
    if (url.size() <= s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;  // no spaces or control characters
  return true;
}

bool open_url(const std::string& url) {
  if (!is_openable_url(url)) {
    log_error("Refused to open the address \"" + url + "\": only http and https addresses are opened.");
    return false;
  }
  opener()(url);
  return true;
}

void set_url_opener(std::function<void(const std::string&)> o) {
  opener() = o ? std::move(o) : std::function<void(const std::string&)>(log_only);
}

void use_system_browser() { opener() = xdg_open; }

}  // namespace engine
