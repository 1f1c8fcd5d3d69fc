// The showroom's panels side by side: the tuning panel, open over the showroom, leaves the car's
// information (name, deal, figures, power) readable and the plate and drive controls free, for
// every car of the showroom.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "scenes/scene_list.h"
#include "tests/support/ui_layout.h"

namespace {

TEST(MenuLayout, TheOpenTuningPanelCoversNoOtherPanelOrControl) {
  engine::set_log_quiet(true);
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));
  e.frame(1.0f / 60);
  using ui_layout::overlap;
  using ui_layout::rect_of;
  for (int car = 1; car <= 15; ++car) {
    const std::string n = std::to_string(car);
    const auto tuning = rect_of(e, "TuningPanel" + n);
    for (const std::string& other : {"CarInfo" + n, std::string("PlatePanel"), "Select" + n, "TuningBut" + n})
      EXPECT_FALSE(overlap(tuning, rect_of(e, other))) << "the tuning panel of car " << n << " covers " << other;
  }
}

}  // namespace
