/*
 * Converts between stored entries and the JSON save, with one set of rules deciding both
 * directions. Catalogue::standard builds the rules; write and read then look up each key with find
 * and hand the value to check, write turning it into JSON first so that both meet the same test.
 * They part ways on a bad entry: write drops it and carries on, while read gathers the faults and
 * hands back no entries at all. The code works on values in memory; opening files and touching the
 * preference store are left to the caller.
 */
#include "economy/save_file.h"

#include <cmath>
#include <limits>

#include "economy/save_keys.h"

namespace save_file {

namespace {

using Type = KeyRule::Type;

// A double holds every 32-bit integer exactly, so keeping the limits as doubles loses nothing at
// the edges.
constexpr double kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();

// The limits of the controls that write the entries (the paint shop's codes, the tuning sliders,
// the plate field).
constexpr int kColourCodeMax = 8;
constexpr int kWindowCodeMax = 3;
constexpr int kInfoPanelMax = 4;
constexpr int kMobileLayoutMax = 3;
constexpr double kCamberMinDeg = -10, kCamberMaxDeg = 10;
constexpr double kTravelMinM = 0.05, kTravelMaxM = 0.5;
constexpr int kPlateMaxChars = 10;

KeyRule exact(std::string key, Type type, double lo, double hi) {
  KeyRule r;
  r.key = std::move(key);
  r.type = type;
  r.lo = lo;
  r.hi = hi;
  return r;
}

// Code points of valid UTF-8, or -1 for bytes that are not UTF-8.
long utf8_length(const std::string& s) {
  long n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length, 0 for a stray continuation byte. For the bytes C3
    // A9, C3 >> 5 is 6, so two bytes are taken, A9 passes as a continuation, and the count goes up
    // by one.
    const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, which also keeps the reads of s[i
    // + k] inside the string.
    if (len == 0 || i + len > s.size()) return -1;
    for (int k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return -1;
    i += len;
    ++n;
  }
  return n;
}

std::string range_text(const KeyRule& r) {
  auto num = [&](double v) {
    if (r.type == Type::Float) {
      // to_string gives six decimals: "0.050000" is trimmed to "0.05", and "-10.000000" to "-10."
      // and then "-10". The point stops the trimming, so zeros before it survive.
      std::string t = std::to_string(v);
      while (t.size() > 1 && t.back() == '0') t.pop_back();
      if (!t.empty() && t.back() == '.') t.pop_back();
      return t;
    }
    return std::to_string(static_cast<long long>(v));
  };
  return num(r.lo) + " to " + num(r.hi);
}

nlohmann::json to_json(const Value& v) {
  if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
  if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
  return std::get<std::string>(v);
}

}  // namespace

bool KeyRule::matches(const std::string& k) const {
  if (!key.empty()) return k == key;
  // The length test comes first because the subtraction would wrap for a key shorter than the
  // suffix; it also refuses a bare suffix with no car name.
  if (k.size() <= suffix.size() || k.compare(k.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  // The rest must equal a prefix completely: "Comet_FrontCamber" leaves "Comet", while
  // "Comet2_FrontCamber" leaves "Comet2" and doesn't match "Comet".
  const std::string head = k.substr(0, k.size() - suffix.size());
  for (const auto& p : prefixes)
    if (head == p) return true;
  return false;
}

Catalogue Catalogue::standard(const std::vector<std::string>& car_objects) {
  Catalogue c;
  c.add(exact(save_keys::kCash, Type::Int, kIntMin, kIntMax));
  for (int n = 1; n <= save_keys::kVehicleCount; ++n) {
    // Vehicles 1, 5 and 9 are null in the table, and a std::string can't be built from null. They
    // get no rule, so "locked5" in a file is an unknown key.
    if (save_keys::kLocked[n]) c.add(exact(save_keys::kLocked[n], Type::Int, 0, 1));
    c.add(exact(save_keys::kVehicleColor[n], Type::Int, 0, kColourCodeMax));
    c.add(exact(save_keys::kVehicleWheels[n], Type::Int, 0, kColourCodeMax));
    c.add(exact(save_keys::kVehicleWindow[n], Type::Int, 0, kWindowCodeMax));
  }
  c.add(exact(save_keys::kLicensePlate, Type::Text, 0, kPlateMaxChars));
  for (int n = 1; n <= save_keys::kCoinCount; ++n) c.add(exact(save_keys::kCoin[n], Type::Int, 0, 1));
  c.add(exact(save_keys::kInfoPanel, Type::Int, 0, kInfoPanelMax));
  c.add(exact(save_keys::kBudSceneryInt, Type::Int, 0, kIntMax));
  c.add(exact(save_keys::kWienSceneryInt, Type::Int, 0, kIntMax));
  c.add(exact(save_keys::kFreeCash, Type::Int, 0, 1));
  c.add(exact(save_keys::kMobileController, Type::Int, 0, kMobileLayoutMax));
  // Each race's best time, seconds (0: none yet); no race runs longer than an hour.
  for (int n = 1; n <= 5; ++n) c.add(exact("race" + std::to_string(n) + "best", Type::Float, 0, 3600));
  const struct {
    const char* suffix;
    double lo, hi;
  } tuning[] = {{save_keys::kFrontCamber, kCamberMinDeg, kCamberMaxDeg},
                {save_keys::kRearCamber, kCamberMinDeg, kCamberMaxDeg},
                {save_keys::kFrontSuspensionsDistance, kTravelMinM, kTravelMaxM},
                {save_keys::kRearSuspensionsDistance, kTravelMinM, kTravelMaxM}};
  // One rule per suffix covers all the cars. With an empty car_objects no tuning key matches, so
  // imports refuse them and exports skip them.
  for (const auto& t : tuning) {
    KeyRule r;
    r.prefixes = car_objects;
    r.suffix = t.suffix;
    r.type = Type::Float;
    r.lo = t.lo;
    r.hi = t.hi;
    c.add(std::move(r));
  }
  return c;
}

// The first matching rule in order of adding wins. The pointer goes into rules_, so a later add
// may invalidate it.
const KeyRule* Catalogue::find(const std::string& key) const {
  for (const auto& r : rules_)
    if (r.matches(key)) return &r;
  return nullptr;
}

// The texts returned have no key in them; write and read put it in front.
std::string Catalogue::check(const KeyRule& rule, const nlohmann::json& v) {
  switch (rule.type) {
    case Type::Int: {
      if (!v.is_number_integer()) return "must be a whole number";
      // Unsigned values above the signed range come in as number_unsigned.
      if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(kIntMax))
        return "must be from " + range_text(rule);
      // The test above must come first: 18446744073709551615 would convert to -1 here and pass as
      // a valid "Cash".
      const auto i = v.get<std::int64_t>();
      if (i < rule.lo || i > rule.hi) return "must be from " + range_text(rule) + ", is " + std::to_string(i);
      return {};
    }
    case Type::Float: {
      // Whole numbers count too, so a camber written as 4 is accepted like 4.0.
      if (!v.is_number()) return "must be a number";
      const double d = v.get<double>();
      // NaN compares false with both limits and would slip through without the isfinite test.
      if (!std::isfinite(d) || d < rule.lo || d > rule.hi) return "must be from " + range_text(rule);
      return {};
    }
    case Type::Text: {
      if (!v.is_string()) return "must be a text";
      const long n = utf8_length(v.get_ref<const std::string&>());
      if (n < 0) return "is not UTF-8 text";
      if (n < rule.lo || n > rule.hi)
        return "must be at most " + std::to_string(static_cast<long>(rule.hi)) + " characters, is " +
               std::to_string(n);
      return {};
    }
  }
  return "has an unknown type";
}

nlohmann::json write(const Entries& entries, const Catalogue& catalogue, const std::string& game_version,
                     std::vector<std::string>* skipped) {
  nlohmann::json out;
  out["format"] = kFormat;
  out["version"] = kVersion;
  out["game_version"] = game_version;
  nlohmann::json& e = out["entries"] = nlohmann::json::object();
  for (const auto& [key, value] : entries) {
    const KeyRule* rule = catalogue.find(key);
    std::string why;
    if (!rule) {
      why = "not a key of the saved game";
    } else if ((rule->type == Type::Int) != std::holds_alternative<std::int32_t>(value) ||
               (rule->type == Type::Float) != std::holds_alternative<float>(value)) {
      // Two comparisons cover three types: a value that is neither int nor float can only be text,
      // so a float under a Text rule fails the second one.
      why = "stored with another type";
    } else if (const auto* f = std::get_if<float>(&value); f && !std::isfinite(*f)) {
      why = "not a finite number";
    } else {
      // Widening to double keeps the limits usable: 0.05f becomes about 0.0500000007, still not
      // below the 0.05 minimum.
      why = Catalogue::check(*rule, to_json(value));
    }
    if (why.empty()) {
      // If a key occurs twice in `entries`, the later value replaces the earlier.
      e[key] = to_json(value);
    } else if (skipped) {
      // The list is added to, not cleared first, unlike `faults` in read.
      skipped->push_back(utf8_length(key) < 0 ? "a key that is not UTF-8: " + why : "\"" + key + "\": " + why);
    }
  }
  return out;
}

bool read(const nlohmann::json& file, const Catalogue& catalogue, Entries& out, std::vector<std::string>& faults) {
  out.clear();
  faults.clear();
  if (!file.is_object()) {
    faults.push_back("the file is not a JSON object");
    return false;
  }
  for (const auto& [k, v] : file.items()) {
    (void)v;
    if (k != "format" && k != "version" && k != "game_version" && k != "entries")
      faults.push_back("unknown field \"" + k + "\"");
  }
  // The order of these tests matters: the end iterator must not be dereferenced, and
  // get<std::string> throws on a value that isn't a string.
  auto format = file.find("format");
  if (format == file.end() || !format->is_string() || format->get<std::string>() != kFormat)
    faults.push_back(std::string("\"format\" must be \"") + kFormat + "\"");
  auto version = file.find("version");
  if (version == file.end() || !version->is_number_integer()) {
    faults.push_back("\"version\" must be a whole number");
  } else if (version->get<std::int64_t>() != kVersion) {
    faults.push_back("version " + version->dump() + " is not the version this build reads (" +
                     std::to_string(kVersion) + ")");
  }
  auto gv = file.find("game_version");
  // The only top-level field that may be missing; when present it must still be text.
  if (gv != file.end() && !gv->is_string()) faults.push_back("\"game_version\" must be a text");
  auto entries = file.find("entries");
  if (entries == file.end() || !entries->is_object()) {
    faults.push_back("\"entries\" must be an object of key: value");
  } else {
    for (const auto& [key, value] : entries->items()) {
      const KeyRule* rule = catalogue.find(key);
      if (!rule) {
        faults.push_back("\"" + key + "\": not a key of the saved game");
        // Carrying on after a fault lets one run report every bad entry.
        continue;
      }
      const std::string why = Catalogue::check(*rule, value);
      if (!why.empty()) {
        faults.push_back("\"" + key + "\" " + why);
        continue;
      }
      switch (rule->type) {
        // check has already held the value to the rule's range, and the standard catalogue's
        // ranges fit in 32 bits, so the cast doesn't cut anything off.
        case Type::Int: out.emplace_back(key, static_cast<std::int32_t>(value.get<std::int64_t>())); break;
        case Type::Float: out.emplace_back(key, static_cast<float>(value.get<double>())); break;
        case Type::Text: out.emplace_back(key, value.get<std::string>()); break;
      }
    }
  }
  // Good entries were collected even when others failed, or when only the header was wrong;
  // dropping them here keeps a caller from importing half a file.
  if (!faults.empty()) out.clear();
  return faults.empty();
}

}  // namespace save_file
