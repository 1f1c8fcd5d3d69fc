#pragma once
// The speed bands of the speed triggers and cameras, as data. Each band is an open interval of the
// car's speed (km/h): a speed equal to either end is outside it. A row with no operation is the
// "too slow" row: it pays nothing and shows the notice. The rows of one table do not overlap, so
// a pass matches at most one row of a table; at a band edge, or at 300 km/h and above, none.
//
// The in-car triggers (tags "Speed80" .. "Speed200", read by the player car) show twice the amount
// paid; the camera components (`SpeedCameras`, by their four flags) show the amount paid.

#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace activities {

struct SpeedBand {
  float above = 0;                // the band's lower end, km/h (excluded)
  float below = 0;                // its upper end, km/h (excluded)
  std::string_view operation;     // wallet operation ("Add250Cash"); empty: the notice row
  std::string_view text;          // the pop-up's text; empty on the notice row
};

struct SpeedTable {
  std::string_view name;  // the trigger's tag or the camera's flag
  std::span<const SpeedBand> bands;
};

inline constexpr float kSlowest = -std::numeric_limits<float>::infinity();

namespace bands {
inline constexpr SpeedBand kCar80[] = {{80, 120, "Add250Cash", "+500$"},    {120, 180, "Add500Cash", "+1000$"},
                                       {180, 200, "Add1200Cash", "+2400$"}, {200, 250, "Add3000Cash", "+6000$"},
                                       {250, 300, "Add4500Cash", "+9000$"}, {kSlowest, 80, "", ""}};
inline constexpr SpeedBand kCar120[] = {{120, 150, "Add500Cash", "+1000$"},  {150, 200, "Add1000Cash", "+2000$"},
                                        {200, 250, "Add1200Cash", "+2400$"}, {250, 300, "Add3000Cash", "+6000$"},
                                        {kSlowest, 120, "", ""}};
inline constexpr SpeedBand kCar140[] = {{140, 170, "Add1000Cash", "+2000$"}, {170, 200, "Add1500Cash", "+3000$"},
                                        {200, 250, "Add2000Cash", "+4000$"}, {250, 300, "Add3000Cash", "+6000$"},
                                        {kSlowest, 140, "", ""}};
inline constexpr SpeedBand kCar200[] = {{200, 250, "Add2000Cash", "+4000$"}, {250, 300, "Add3000Cash", "+6000$"},
                                        {kSlowest, 200, "", ""}};
inline constexpr SpeedBand kCam80[] = {{80, 120, "Add250Cash", "+250$"},    {120, 180, "Add500Cash", "+500$"},
                                       {180, 200, "Add1200Cash", "+1200$"}, {200, 250, "Add3000Cash", "+3000$"},
                                       {250, 300, "Add4500Cash", "+4500$"}, {kSlowest, 80, "", ""}};
inline constexpr SpeedBand kCam120[] = {{120, 150, "Add250Cash", "+250$"},   {150, 200, "Add500Cash", "+500$"},
                                        {200, 250, "Add1200Cash", "+1200$"}, {250, 300, "Add3000Cash", "+3000$"},
                                        {kSlowest, 120, "", ""}};
inline constexpr SpeedBand kCam140[] = {{140, 170, "Add250Cash", "+250$"},   {170, 200, "Add500Cash", "+500$"},
                                        {200, 250, "Add1200Cash", "+1200$"}, {250, 300, "Add3000Cash", "+3000$"},
                                        {kSlowest, 140, "", ""}};
inline constexpr SpeedBand kCam200[] = {{200, 250, "Add1200Cash", "+1200$"}, {250, 300, "Add3000Cash", "+3000$"},
                                        {kSlowest, 200, "", ""}};
}  // namespace bands

// In the order the car's trigger handler tests its tags.
inline constexpr SpeedTable kCarSpeedTriggers[] = {
    {"Speed120", bands::kCar120}, {"Speed80", bands::kCar80}, {"Speed140", bands::kCar140}, {"Speed200", bands::kCar200}};
// In the order a camera applies its flags: speed120, speed80, speed140, speed200.
inline constexpr SpeedTable kCameraFlags[] = {
    {"speed120", bands::kCam120}, {"speed80", bands::kCam80}, {"speed140", bands::kCam140}, {"speed200", bands::kCam200}};

// The rows of `table` whose band holds `kmh`, top to bottom (none, or one).
inline std::vector<const SpeedBand*> bands_holding(const SpeedTable& table, float kmh) {
  std::vector<const SpeedBand*> out;
  for (const SpeedBand& b : table.bands)
    if (kmh > b.above && kmh < b.below) out.push_back(&b);
  return out;
}

}  // namespace activities
