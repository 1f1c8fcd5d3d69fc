/*
 * Fetches a preference, returns it if it lies within the given limits and otherwise logs it and
 * returns the caller's default. The readers share refuse(), which gets the key, the value as text
 * and the limits. Nothing is written back, so a bad entry is met again at each read and only its
 * log line is held back.
 */
#include "economy/stored_values.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "engine/core/engine.h"
#include "engine/platform/log.h"

namespace stored {

namespace {

// One line per key and value per run: the plate is read every frame in the menu.
void refuse(const std::string& key, const std::string& seen, const std::string& limits) {
  // A second bad value under the same key is a new pair and gets its own line.
  static std::set<std::pair<std::string, std::string>> told;
  if (!told.emplace(key, seen).second) return;
  engine::log_error("Preferences: \"" + key + "\" holds " + seen + ", outside " + limits +
                    "; it reads as the default.");
}

std::string show(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

std::int32_t code(const std::string& key, std::int32_t lo, std::int32_t hi, std::int32_t def) {
  const std::int32_t v = engine::prefs().get_int(key, def);
  if (v >= lo && v <= hi) return v;
  refuse(key, std::to_string(v), std::to_string(lo) + ".." + std::to_string(hi));
  return def;
}

float number(const std::string& key, float def, float lo, float hi) {
  const float v = engine::prefs().get_float(key, def);
  if (std::isfinite(v) && v >= lo && v <= hi) return v;
  refuse(key, show(v), show(lo) + ".." + show(hi));
  return def;
}

float travel(const std::string& key, float def) {
  const float v = engine::prefs().get_float(key, def);
  // Without isfinite, -inf would pass as "0 or less". A stored -1 is returned unchanged, while
  // 0.03 lies between the two accepted ranges and is refused.
  if (std::isfinite(v) && (v <= 0.0f || (v >= kTravelMin && v <= kTravelMax))) return v;
  refuse(key, show(v), show(kTravelMin) + ".." + show(kTravelMax));
  return def;
}

std::string text(const std::string& key, std::size_t max_chars, const std::string& def) {
  std::string v = engine::prefs().get_string(key, def);
  std::size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte letter is one character.
  // The break ends the walk at max_chars + 1, however long the text is.
  for (unsigned char c : v)
    if ((c & 0xC0) != 0x80 && ++chars > max_chars) break;
  if (chars <= max_chars) return v;
  refuse(key, "a text of " + std::to_string(v.size()) + " bytes",
         std::to_string(max_chars) + " characters");
  return def;
}

}  // namespace stored
