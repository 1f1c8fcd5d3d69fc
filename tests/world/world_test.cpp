// The scene-flow components on the real scenes: the listener volume by scene, the HUD switch and
// the links' addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/platform/open_url.h"
#include "scenes/scene_list.h"
#include "world/hide_canvas.h"
#include "world/links.h"

namespace {

TEST(SceneFlow, TheMenuIsSilentAndTheWorldsAreNot) {
  register_game_scenes();
  engine::Engine e;
  for (int scene : {0, 1, 0, 2}) {
    ASSERT_TRUE(e.load_scene_now(scene));
    e.frame(1.0f / 60);
    EXPECT_FLOAT_EQ(engine::listener_volume(), scene == 0 ? 0.0f : 1.0f) << "scene " << scene;
  }
}

TEST(SceneFlow, HidingTwiceAndShowingOnceLeavesTheHudShown) {
  register_game_scenes();
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(1));
  e.frame(1.0f / 60);
  HideCanvas* h = e.find_component<HideCanvas>();
  ASSERT_NE(h, nullptr);
  h->HideTheCanvas();
  EXPECT_EQ(e.find_with_tag("Dashboard"), nullptr);
  for (const auto& part : h->hud_parts) EXPECT_FALSE(part->enabled());
  h->HideTheCanvas();
  h->ShowCanvas();
  for (const char* tag : {"OptionsButton", "Dashboard", "ControllerBut"}) EXPECT_NE(e.find_with_tag(tag), nullptr) << tag;
  for (const auto& part : h->hud_parts) EXPECT_TRUE(part->enabled());
}

TEST(SceneFlow, LinksOpenTheirSettingsAddressesOnly) {
  register_game_scenes();
  std::vector<std::string> opened;
  engine::set_url_opener([&](const std::string& u) { opened.push_back(u); });
  engine::Engine e;
  ASSERT_TRUE(e.load_scene_now(0));
  Links* l = e.find_component<Links>();
  ASSERT_NE(l, nullptr);
  l->YTBLink();
  l->PrivacyPolicy();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
}

}  // namespace

namespace {
TEST(SceneFlow, AHostileAddressIsRefused) {
  std::vector<std::string> opened;
  engine::set_url_opener([&](const std::string& u) { opened.push_back(u); });
  engine::Engine e;
  auto& o = e.create_object("Links");
  o.set_active(false);
  Links& l = o.add_component<Links>();
  l.facebook = "file:///etc/passwd; rm -rf ~";
  l.FBLink();
  EXPECT_TRUE(opened.empty());
}
}  // namespace
