#pragma once
// Every entry the game keeps in the preference store, in one place. This is the format of the
// player's saved progress: renaming a key loses that progress for every installed copy.
//
//   key                         type    absent reads as      meaning
//   "Cash"                      int     the wallet's Cash    balance in whole units, may be < 0
//   "locked"N                   int     0                    vehicle N owned (any value but 0)
//   "vehicle"N"color"           int     0                    body colour code 0..8
//   "vehicle"N"wheels"          int     0                    wheel colour code 0..8
//   "vehicle"N"window"          int     0                    glass: 0 own, 1 clear, 2 50 %, 3 100 %
//   "LicensePlate"              text    ""                   number-plate text
//   car name + tuning suffix    float   the car's own value  camber (deg) / suspension travel (m)
//   "coin"N                     int     0                    1: coin N collected
//   "infopanel"                 int     0                    next info panel, 0..4
//   "budsceneryint"             int     0                    fly-bys watched, first city area
//   "wiensceneryint"            int     0                    the same, second city area
//   "freecash"                  int     0                    1: the one-time gift has been paid
//   "mobilecontroller"          int     0                    (vehicle package) on-screen layout
//
// Vehicles 1, 5 and 9 are owned from the start and have no "locked" entry. The per-vehicle and
// per-coin keys are spelled out below as literals, indexed by the number, so that a search for a
// stored key finds it.

#include <array>
#include <string>

namespace save_keys {

inline constexpr const char* kCash = "Cash";
inline constexpr const char* kLicensePlate = "LicensePlate";
inline constexpr const char* kInfoPanel = "infopanel";
inline constexpr const char* kBudSceneryInt = "budsceneryint";
inline constexpr const char* kWienSceneryInt = "wiensceneryint";
inline constexpr const char* kFreeCash = "freecash";
// Kept by the vehicle package's on-screen controls; the game's own code never touches it.
inline constexpr const char* kMobileController = "mobilecontroller";

inline constexpr int kVehicleCount = 15;
inline constexpr int kCoinCount = 30;

// Indexed by vehicle number 1..15; nullptr for 0 and for the vehicles owned from the start.
inline constexpr std::array<const char*, kVehicleCount + 1> kLocked = {
    nullptr,    nullptr,    "locked2",  "locked3",  "locked4",  nullptr,    "locked6",  "locked7",
    "locked8",  nullptr,    "locked10", "locked11", "locked12", "locked13", "locked14", "locked15"};

inline constexpr std::array<const char*, kVehicleCount + 1> kVehicleColor = {
    nullptr,           "vehicle1color",  "vehicle2color",  "vehicle3color",  "vehicle4color",
    "vehicle5color",   "vehicle6color",  "vehicle7color",  "vehicle8color",  "vehicle9color",
    "vehicle10color",  "vehicle11color", "vehicle12color", "vehicle13color", "vehicle14color",
    "vehicle15color"};

inline constexpr std::array<const char*, kVehicleCount + 1> kVehicleWheels = {
    nullptr,            "vehicle1wheels",  "vehicle2wheels",  "vehicle3wheels",  "vehicle4wheels",
    "vehicle5wheels",   "vehicle6wheels",  "vehicle7wheels",  "vehicle8wheels",  "vehicle9wheels",
    "vehicle10wheels",  "vehicle11wheels", "vehicle12wheels", "vehicle13wheels", "vehicle14wheels",
    "vehicle15wheels"};

inline constexpr std::array<const char*, kVehicleCount + 1> kVehicleWindow = {
    nullptr,            "vehicle1window",  "vehicle2window",  "vehicle3window",  "vehicle4window",
    "vehicle5window",   "vehicle6window",  "vehicle7window",  "vehicle8window",  "vehicle9window",
    "vehicle10window",  "vehicle11window", "vehicle12window", "vehicle13window", "vehicle14window",
    "vehicle15window"};

// Indexed by coin number 1..30; nullptr at 0.
inline constexpr std::array<const char*, kCoinCount + 1> kCoin = {
    nullptr,  "coin1",  "coin2",  "coin3",  "coin4",  "coin5",  "coin6",  "coin7",
    "coin8",  "coin9",  "coin10", "coin11", "coin12", "coin13", "coin14", "coin15",
    "coin16", "coin17", "coin18", "coin19", "coin20", "coin21", "coin22", "coin23",
    "coin24", "coin25", "coin26", "coin27", "coin28", "coin29", "coin30"};

// Tuning entries: the car object's name followed directly by the suffix.
inline constexpr const char* kFrontCamber = "_FrontCamber";
inline constexpr const char* kRearCamber = "_RearCamber";
inline constexpr const char* kFrontSuspensionsDistance = "_FrontSuspensionsDistance";
inline constexpr const char* kRearSuspensionsDistance = "_RearSuspensionsDistance";

inline std::string tuning_key(const std::string& car_name, const char* suffix) { return car_name + suffix; }

}  // namespace save_keys
