#pragma once
// A portable copy of the player's progress: every entry of the preference store as one versioned
// JSON file, written by `drivetown --export-save FILE` and read back by `--import-save FILE`.
//
//   {
//     "format": "drivetown-save",
//     "version": 1,                      // of this layout; a file of another version is refused
//     "game_version": "0.9.0",           // the build that wrote it (for the reader's eyes only)
//     "entries": { "Cash": 12000, "locked3": 1, "LicensePlate": "DT 2026",
//                  "Comet_FrontCamber": 4.0, ... }
//   }
//
// An import is all or nothing: the file is checked whole against the catalogue of the keys the
// game keeps (each with its type and the range of the control that writes it) before the store
// is touched, and every fault is reported, naming the key. Unknown keys are faults too: they are
// either damage or a newer build's keys, and neither should be mixed into this build's save.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace save_file {

inline constexpr int kVersion = 1;
inline constexpr const char* kFormat = "drivetown-save";

using Value = std::variant<std::int32_t, float, std::string>;
using Entries = std::vector<std::pair<std::string, Value>>;

// One kind of key the game keeps: an exact key, or every key that ends with `suffix` and begins
// with one of `prefixes` (the tuning entries: car name + "_FrontCamber").
struct KeyRule {
  enum class Type { Int, Float, Text };
  std::string key;                    // exact key; empty when prefixes/suffix are used
  std::vector<std::string> prefixes;  // with suffix
  std::string suffix;
  Type type = Type::Int;
  double lo = 0, hi = 0;  // inclusive range of a number; for a text, the length in characters
  bool matches(const std::string& k) const;
};

class Catalogue {
 public:
  // Every key of the saved game: cash, ownership, paint, plate, tuning of the given car object
  // names, coins, info cycle, scenery counts, free cash and the on-screen layout.
  static Catalogue standard(const std::vector<std::string>& car_objects);

  void add(KeyRule rule) { rules_.push_back(std::move(rule)); }
  // The rule for a key, or nullptr when the game keeps no such key.
  const KeyRule* find(const std::string& key) const;
  // Empty when the value is what the rule allows, else what is wrong.
  static std::string check(const KeyRule& rule, const nlohmann::json& value);

 private:
  std::vector<KeyRule> rules_;
};

// The save file for these entries. Entries the catalogue doesn't know are left out (and listed
// in `skipped`), so that an export never writes a file its own import would refuse.
nlohmann::json write(const Entries& entries, const Catalogue& catalogue, const std::string& game_version,
                     std::vector<std::string>* skipped = nullptr);

// Checks a parsed file whole. True with every entry in `out`; false with one line per fault in
// `faults` and `out` left empty.
bool read(const nlohmann::json& file, const Catalogue& catalogue, Entries& out, std::vector<std::string>& faults);

}  // namespace save_file
