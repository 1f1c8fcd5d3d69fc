#pragma once
// Reading the store within the limits of the control that writes each entry. The file is the
// player's to edit: a value no control could have written (a plate of a million characters, a
// travel of +inf, colour 99) reads as the default, with one log line per key and value per run,
// and the game goes on as if the entry were absent.

#include <cstdint>
#include <string>

namespace stored {

// The limits of the controls, shared by the controls and the reads.
inline constexpr std::size_t kPlateCharacters = 10;  // the plate's text field
inline constexpr float kCamberMin = -10.0f, kCamberMax = 10.0f;  // degrees, the camber sliders
inline constexpr float kTravelMin = 0.05f, kTravelMax = 0.5f;    // metres, the suspension sliders
inline constexpr int kLastColourCode = 8;  // body and wheel colours 0..8
inline constexpr int kLastGlassCode = 3;   // window glass 0..3

// An integer code in lo..hi.
std::int32_t code(const std::string& key, std::int32_t lo, std::int32_t hi, std::int32_t def = 0);
// A finite float in lo..hi.
float number(const std::string& key, float def, float lo, float hi);
// A suspension travel: in the sliders' range, or 0 or less (which the loader applies as the
// smallest travel).
float travel(const std::string& key, float def);
// A text of at most max_chars characters (UTF-8).
std::string text(const std::string& key, std::size_t max_chars, const std::string& def = "");

}  // namespace stored
