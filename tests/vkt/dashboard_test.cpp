// The dashboard's texts: every frame reads the readings as they are, whatever changed since the
// last (the texts are made again only when they would read differently).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "vkt/dashboard.h"
#include "vkt/units.h"

namespace {

TEST(Dashboard, EveryFrameShowsTheReadingsWhateverChangedSinceTheLast) {
  engine::set_log_quiet(true);
  engine::Engine e;
  auto& dash = e.create_object("Dashboard").add_component<VKT_Dashboard>();
  units::set_speed_unit(units::Speed::Kmh);
  e.frame(1.0f / 60.0f);
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* speed;
    const char* unit;
    const char* gear;
  };
  const Step steps[] = {
      {"at rest in neutral", [] {}, "0", "km/h", "N"},
      {"49.6 km/h in first", [&] { dash.speed = 49.6f; dash.gear = 1; }, "50", "km/h", "1"},
      {"50.4 km/h: the same number", [&] { dash.speed = 50.4f; }, "50", "km/h", "1"},
      {"speed text written over", [&] { dash.speedText->text = "999"; }, "50", "km/h", "1"},
      {"gear text emptied", [&] { dash.gearText->text.clear(); }, "50", "km/h", "1"},
      {"reversing at 5 km/h", [&] {
         dash.speed = -5.0f;
         dash.gear = -1;
       }, "5", "km/h", "R"},
      // 80.47 km/h = 50.0 mph.
      {"in mph", [&] {
         dash.speed = 80.47f;
         dash.gear = 3;
         units::set_speed_unit(units::Speed::Mph);
       }, "50", "mph", "3"},
      {"unit text written over", [&] { dash.unitText->text = "x"; }, "50", "mph", "3"},
      // Back in km/h: the number now reads 80.
      {"back in km/h", [&] { units::set_speed_unit(units::Speed::Kmh); }, "80", "km/h", "3"},
  };
  for (const Step& s : steps) {
    s.change();
    e.frame(1.0f / 60.0f);
    EXPECT_EQ(dash.speedText->text, s.speed) << s.what;
    EXPECT_EQ(dash.unitText->text, s.unit) << s.what;
    EXPECT_EQ(dash.gearText->text, s.gear) << s.what;
  }
}

}  // namespace
