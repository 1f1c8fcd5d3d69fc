// The settings asset: the shipped section, and malformed entries named in the message.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scenes/car_factory.h"
#include "vkt/settings.h"

// The expected values mirror the shipped section, so changing one of these four settings there
// means changing it here too.
TEST(SettingsTest, ShippedSectionLoads) {
  const VKTSettings s = VKTSettings::Load();
  EXPECT_EQ(s.verticalInput, "Vertical");
  EXPECT_EQ(s.horizontalInput, "Horizontal");
  EXPECT_EQ(s.handbrakeKB, engine::Key::Space);
  EXPECT_TRUE(s.useAutomaticGear);
}

TEST(SettingsTest, EntriesByNameAndMalformedOnesNamed) {
  VKTSettings s;
  std::string error;
  // The "_doc" key must be let through, although an unknown name such as "autoReverze" is refused
  // below. Names are matched to enum values and keys, and a failed parse stops the test here,
  // before s is read.
  ASSERT_TRUE(VKTSettings::Parse(nlohmann::json::parse(R"({"behaviorType":"Drift","boostKB":"LeftAlt","_doc":"x"})"), s, error))
      << error;
  EXPECT_EQ(s.behaviorType, VKTSettings::BehaviorType::Drift);
  EXPECT_EQ(s.boostKB, engine::Key::LeftAlt);
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {R"({"behaviorType":"Drifty"})", "vkt.behaviorType: expected one of Simulator, Racing"},
      {R"({"handbrakeKB":"Spacebar"})", "vkt.handbrakeKB: expected a key name"},
      {R"({"fixedTimeStep":0})", "vkt.fixedTimeStep: expected a number in"},
      {R"({"useAutomaticGear":1})", "vkt.useAutomaticGear: expected true or false"},
      {R"({"autoReverze":true})", "vkt.autoReverze: unknown setting"},
  };
  for (const Case& c : cases) {
    VKTSettings t;
    // Set before parsing so that a partial write would show: "Drifty" must leave Fun in place, not
    // reset it or pick another value.
    t.behaviorType = VKTSettings::BehaviorType::Fun;
    EXPECT_FALSE(VKTSettings::Parse(nlohmann::json::parse(c.json), t, error)) << c.json;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the rest of the message, such as the remaining names or the range, may change freely.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(t.behaviorType, VKTSettings::BehaviorType::Fun) << "a failed parse changes nothing";
  }
}

TEST(SettingsTest, MobileLayoutFromThePreference) {
  using M = VKTSettings::MobileController;
  EXPECT_EQ(VKTSettings::LayoutFromPreference(0, M::Joystick), M::Joystick);
  EXPECT_EQ(VKTSettings::LayoutFromPreference(1, M::Joystick), M::TouchScreen);
  EXPECT_EQ(VKTSettings::LayoutFromPreference(2, M::Joystick), M::SteeringWheel);
  EXPECT_EQ(VKTSettings::LayoutFromPreference(3, M::Joystick), M::Gyro);
  // 7 is no layout, so the second argument comes back; it is TouchScreen here, not Joystick as
  // above, to show that the fallback is not fixed.
  EXPECT_EQ(VKTSettings::LayoutFromPreference(7, M::TouchScreen), M::TouchScreen);
}

TEST(VehiclesTest, FifteenInNumberOrderAndMalformedEntriesNamed) {
  ASSERT_EQ(vehicle_count(), 15);
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(vehicle_spec(n).number, n);
  EXPECT_EQ(&vehicle_template(3), &vehicle_template(3));  // built once
  nlohmann::json doc = {{"vehicles", nlohmann::json::array()}};
  // Both entries must be valid, so that each failure below comes from the single field it changes.
  for (int n = 1; n <= 2; ++n)
    doc["vehicles"].push_back({{"number", n}, {"name", "A"}, {"object", "A"}, {"mass_kg", 1000}, {"length_m", 4},
                               {"width_m", 1.8}, {"height_m", 1.4}, {"wheelbase_m", 2.5}, {"track_m", 1.5},
                               {"wheel_radius_m", 0.3}, {"maxspeed_kmh", 200}, {"engineTorque_Nm", 1000},
                               {"totalGears", 5}, {"drive", "RWD"}, {"brakeTorque_Nm", 2000},
                               {"body_color", {0.5, 0.5, 0.5}}});
  std::vector<VehicleSpec> out;
  std::string error;
  ASSERT_TRUE(parse_vehicles(doc, out, error)) << error;
  struct Case {
    const char* key;
    // Held as JSON so a case can carry text or a number. 1e10 stays floating point: it is whole,
    // so it fails on range instead, and is printed with ".0".
    nlohmann::json value;
    const char* message;
  } cases[] = {
      {"mass_kg", -1, "vehicles[1] (number 2).mass_kg: expected a number"},
      {"drive", "4WD", "vehicles[1] (number 2).drive: expected FWD, RWD, AWD or BIASED"},
      {"totalGears", 1, "vehicles[1] (number 2).totalGears"},
      {"number", 5, "vehicles[1] (number 5).number: expected 2"},
      {"number", 2.5, "vehicles[1] (number 2.5).number: expected a whole number"},
      {"number", 1e10, "vehicles[1] (number 10000000000.0).number: expected a number in"},
  };
  for (const Case& c : cases) {
    nlohmann::json bad = doc;
    // Index 1 is the second entry, whose number must be 2. The label quotes the entry's own
    // number, so writing 5 there gives "vehicles[1] (number 5)" while the message still expects 2.
    bad["vehicles"][1][c.key] = c.value;
    EXPECT_FALSE(parse_vehicles(bad, out, error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}
