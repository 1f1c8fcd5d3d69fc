// Reading content/vehicles.json into VehicleSpec entries.
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/platform/content.h"
#include "scenes/car_factory.h"
#include "scenes/car_body.h"

using json = nlohmann::json;

namespace {

const char* const kFile = "vehicles.json";

// Reads the required number under key, bounds included. On failure it returns false with a message
// in what that starts with the key, and out keeps its old value. The comma in "return what = ...,
// false" stores the message first and then yields false, a form the readers below share.
bool read_number(const json& v, const char* key, float lo, float hi, float& out, std::string& what) {
  if (!v.contains(key)) return what = std::string(key) + ": missing", false;
  const json& x = v[key];
  // Compared as doubles: a huge value must not wrap round on its way to a float.
  if (!x.is_number() || !(x.get<double>() >= lo && x.get<double>() <= hi)) {
    what = std::string(key) + ": expected a number in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = x.get<float>();
  return true;
}

// A whole number in lo..hi (1.5 and 1e10 are refused, not rounded or wrapped).
bool read_whole(const json& v, const char* key, int lo, int hi, int& out, std::string& what) {
  if (!v.contains(key)) return what = std::string(key) + ": missing", false;
  const json& x = v[key];
  // Anything that is not a number turns into NaN, which fails both comparisons below, so text and
  // out-of-range values share one message.
  const double d = x.is_number() ? x.get<double>() : std::nan("");
  if (!(d >= lo && d <= hi)) {
    what = std::string(key) + ": expected a number in " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  // Comes after the range check: for 2..12 the value 1.5 is refused for its range and 2.5 for its
  // fraction. What passes converts to int exactly.
  if (d != std::floor(d)) return what = std::string(key) + ": expected a whole number", false;
  out = static_cast<int>(d);
  return true;
}

// A missing key succeeds and leaves out as it was, so the caller's default or the style's value
// stands; a key that is present must still hold a valid number.
bool read_optional(const json& v, const char* key, float lo, float hi, float& out, std::string& what) {
  return !v.contains(key) || read_number(v, key, lo, hi, out, what);
}

bool read_flag(const json& v, const char* key, bool& out, std::string& what) {
  if (!v.contains(key)) return true;
  if (!v[key].is_boolean()) return what = std::string(key) + ": expected true or false", false;
  out = v[key].get<bool>();
  return true;
}

bool read_body(const json& v, BodyStyle& b, std::string& what) {
  if (!v.contains("body")) return true;  // a plain saloon
  const json& o = v["body"];
  if (!o.is_object()) return what = "body: expected an object", false;
  // The style is looked up first because it fills b, and the single values after it then overwrite
  // parts of it. Read the other way round, the style would wipe the overrides.
  if (!o.contains("style") || !o["style"].is_string() || !body_style_named(o["style"].get<std::string>(), b))
    return what = "body.style: expected one of " + body_style_list(), false;
  std::string inner;
  const bool ok = read_optional(o, "hull_share", 0.2f, 0.8f, b.hull_share, inner) &&
                  read_optional(o, "clearance", 0.3f, 1.2f, b.clearance, inner) &&
                  read_optional(o, "nose_rake", 0, 0.8f, b.nose_rake, inner) &&
                  read_optional(o, "tail_rake", 0, 0.8f, b.tail_rake, inner) &&
                  read_optional(o, "cabin_length", 0.2f, 0.9f, b.cabin_length, inner) &&
                  read_optional(o, "cabin_centre", -0.3f, 0.3f, b.cabin_centre, inner) &&
                  read_optional(o, "screen_rake", 0, 1.5f, b.screen_rake, inner) &&
                  read_optional(o, "back_rake", 0, 1.5f, b.back_rake, inner) &&
                  read_flag(o, "open_top", b.open_top, inner) && read_flag(o, "bed", b.bed, inner) &&
                  read_flag(o, "spoiler", b.spoiler, inner);
  // The inner readers name just their own key, so a bad hull_share comes out as body.hull_share:
  // expected a number in 0.200000..0.800000.
  if (!ok) return what = "body." + inner, false;
  return true;
}

// Fills s field by field and stops at the first fault, with its reason in what. A failed read
// leaves s half filled, so the caller must drop it, as parse_vehicles does.
bool read_vehicle(const json& v, VehicleSpec& s, std::string& what) {
  if (!v.is_object()) return what = "expected an object", false;
  if (!read_whole(v, "number", 1, 99, s.number, what)) return false;
  for (const char* key : {"name", "object"}) {
    if (!v.contains(key) || !v[key].is_string() || v[key].get<std::string>().empty())
      return what = std::string(key) + ": expected a text", false;
  }
  s.name = v["name"].get<std::string>();
  s.object = v["object"].get<std::string>();
  // The chain of || stops at the first reader that fails, so what holds the first problem in this
  // order. The three measured figures are optional and stay 0 when absent.
  if (!read_number(v, "mass_kg", 100, 50000, s.mass_kg, what) ||
      !read_number(v, "length_m", 1, 20, s.length_m, what) || !read_number(v, "width_m", 0.5f, 5, s.width_m, what) ||
      !read_number(v, "height_m", 0.5f, 5, s.height_m, what) ||
      !read_number(v, "wheelbase_m", 0.5f, 15, s.wheelbase_m, what) ||
      !read_number(v, "track_m", 0.3f, 4, s.track_m, what) ||
      !read_number(v, "wheel_radius_m", 0.1f, 1.5f, s.wheel_radius_m, what) ||
      !read_number(v, "maxspeed_kmh", 10, 600, s.maxspeed_kmh, what) ||
      !read_number(v, "engineTorque_Nm", 1, 100000, s.engineTorque_Nm, what) ||
      !read_whole(v, "totalGears", 2, 12, s.totalGears, what) ||
      !read_number(v, "brakeTorque_Nm", 0, 100000, s.brakeTorque_Nm, what) ||
      !read_optional(v, "top_speed_kmh", 0, 1000, s.top_speed_kmh, what) ||
      !read_optional(v, "zero_to_100_s", 0, 100, s.zero_to_100_s, what) ||
      !read_optional(v, "power_kw", 0, 5000, s.power_kw, what))
    return false;
  // These checks compare values with one another, so they have to wait until the single values
  // have been read.
  if (s.wheelbase_m >= s.length_m) return what = "wheelbase_m: must be shorter than length_m", false;
  if (s.track_m >= s.width_m) return what = "track_m: must be narrower than width_m", false;
  if (tyre_width_of(s) < kMinTyreWidth)
    return what = "track_m: leaves the tyres no room (at most width_m - " + std::to_string(kMinTyreWidth + 2 * kTyreLip) +
                  ")", false;

  static const std::map<std::string, VKT_CarControllerV3::WheelType> drives = {
      {"FWD", VKT_CarControllerV3::WheelType::FWD}, {"RWD", VKT_CarControllerV3::WheelType::RWD},
      {"AWD", VKT_CarControllerV3::WheelType::AWD}, {"BIASED", VKT_CarControllerV3::WheelType::BIASED}};
  if (!v.contains("drive") || !v["drive"].is_string() || !drives.count(v["drive"].get<std::string>()))
    return what = "drive: expected FWD, RWD, AWD or BIASED", false;
  s.drive = drives.at(v["drive"].get<std::string>());
  // Just BIASED needs the split. With another drive the key is not read, even if present, and the
  // field keeps its default of 100.
  if (s.drive == VKT_CarControllerV3::WheelType::BIASED &&
      !read_number(v, "rear_torque_percent", 0, 100, s.rear_torque_percent, what))
    return false;

  // A null pointer stands for a missing key, so an absent colour, one that is not a list and one
  // of the wrong length give the same message.
  const json* c = v.contains("body_color") ? &v["body_color"] : nullptr;
  if (!c || !c->is_array() || c->size() != 3) return what = "body_color: expected [r, g, b] in 0..1", false;
  for (int i = 0; i < 3; ++i) {
    const json& x = (*c)[static_cast<std::size_t>(i)];
    if (!x.is_number() || x.get<double>() < 0 || x.get<double>() > 1)
      return what = "body_color: expected [r, g, b] in 0..1", false;
    s.body_color[i] = x.get<float>();
  }
  return read_body(v, s.body, what);
}

}  // namespace

// Replaces out once the whole list has passed; after a failure out is unchanged and error
// describes the first bad entry, for example vehicles[2] (number 3).mass_kg: missing.
bool parse_vehicles(const json& doc, std::vector<VehicleSpec>& out, std::string& error) {
  if (!doc.is_object() || !doc.contains("vehicles") || !doc["vehicles"].is_array() || doc["vehicles"].empty()) {
    error = "vehicles: expected a list of vehicles";
    return false;
  }
  std::vector<VehicleSpec> specs;
  const json& list = doc["vehicles"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    VehicleSpec s;
    std::string what;
    const std::string where = "vehicles[" + std::to_string(i) + "]";
    if (!read_vehicle(list[i], s, what)) {
      // Named by its number as written (never through a conversion that could wrap).
      const std::string id = list[i].is_object() && list[i].contains("number") && list[i]["number"].is_number()
                                 ? " (number " + list[i]["number"].dump() + ")"
                                 : "";
      error = where + id + "." + what;
      return false;
    }
    // The number has to be the position plus one, since vehicle_spec finds an entry at number - 1.
    // This also rules out gaps and duplicates.
    if (s.number != static_cast<int>(i) + 1) {
      error = where + " (number " + std::to_string(s.number) + ").number: expected " + std::to_string(i + 1) +
              " (vehicles are listed in number order from 1)";
      return false;
    }
    specs.push_back(std::move(s));
  }
  out = std::move(specs);
  return true;
}

std::vector<std::string> car_object_names() {
  std::vector<std::string> names;
  for (const VehicleSpec& s : vehicle_specs()) names.push_back(s.object);
  return names;
}

// The lambda runs on the first call and its result lives until the program ends, so references to
// the list and its entries stay valid. vehicle_count and vehicle_spec come through here, so either
// may trigger the load.
const std::vector<VehicleSpec>& vehicle_specs() {
  static const std::vector<VehicleSpec> specs = [] {
    json doc;
    std::string error;
    std::vector<VehicleSpec> s;
    if (!engine::load_content_json(kFile, doc, error)) engine::content_error(kFile, error);
    if (!parse_vehicles(doc, s, error)) engine::content_error(kFile, error);
    return s;
  }();
  return specs;
}

int vehicle_count() { return static_cast<int>(vehicle_specs().size()); }

const VehicleSpec& vehicle_spec(int number) {
  // The bounds are tested before the index is formed, since operator[] does not check them and 0
  // would wrap to a huge index.
  if (number < 1 || number > vehicle_count())
    engine::content_error(kFile, "no vehicle number " + std::to_string(number) + " (1.." +
                                     std::to_string(vehicle_count()) + ")");
  return vehicle_specs()[static_cast<std::size_t>(number - 1)];
}
