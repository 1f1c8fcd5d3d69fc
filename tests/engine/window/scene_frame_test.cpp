// The frame's economies, as drawn in a real window (Xvfb with Mesa's llvmpipe in CI): batches of
// small meshes kept on the GPU until their square of the ground changes, nothing drawn past the
// draw distance with the sky behind it, and a render scale that draws fewer pixels for the same
// picture.
//
// Seen from basic_world's camera (eye at (0, 2, 0) looking along +Z, 60° vertical field of view in
// a 640 x 360 window) a point (x, y, z) lands at x_px = 320 + f x / z, y_px = 180 - f (y - 2) / z
// with f = 180 / tan 30° = 311.8 pixels.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
#include "engine/render/display.h"
#include "tests/engine/window/test_scene.h"

namespace {

using engine::Vec3;
using namespace window_test;

constexpr int kW = 640, kH = 360;
const float kF = 180.0f / std::tan(glm::radians(30.0f));

float px_x(Vec3 p) { return kW / 2.0f + kF * p.x / p.z; }
float px_y(Vec3 p) { return kH / 2.0f - kF * (p.y - 2.0f) / p.z; }

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The mean colour of the 5 x 5 pixels around (x, y), 0..255.
  Vec3 around(float fx, float fy) const {
    const int cx = static_cast<int>(std::lround(fx)), cy = static_cast<int>(std::lround(fy));
    Vec3 sum{0, 0, 0};
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
      for (int x = cx - 2; x <= cx + 2; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * w + x) * 3;
        sum += Vec3{p[0], p[1], p[2]};
        ++n;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }
};

bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// Draws `frames` frames of e in a 640 x 360 window; after each, step(frame number from 1, the
// frame's stats) runs, and the last frame is kept in pic. False when no OpenGL 3.3 window opens.
bool run(engine::Engine& e, const std::string& name, int frames, Picture& pic,
         const std::function<void(int, const engine::WindowFrameStats&)>& step = {}) {
  engine::set_log_quiet(true);
  const std::string path = std::string(DT_BINARY_DIR) + "/" + name;
  std::filesystem::remove(path);
  engine::WindowOptions o;
  o.width = kW;
  o.height = kH;
  o.vsync = false;
  int frame = 0;
  bool taken = false;
  std::string error;
  auto once = [&] {
    frame = 0;
    return engine::run_windowed(e, o, [&](engine::Engine&) {
      ++frame;
      if (step) step(frame, engine::last_window_stats());
      if (frame < frames) return true;
      taken = engine::take_screenshot(path, error);
      return false;
    });
  };
  int rc = once();
  if (rc == 3 && frame == 0) rc = once();  // a display under load may refuse a context now and then
  if (rc == 3) return false;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(taken) << error;
  int comp = 0;
  unsigned char* data = taken ? stbi_load(path.c_str(), &pic.w, &pic.h, &comp, 3) : nullptr;
  EXPECT_NE(data, nullptr);
  if (data) pic.rgb.assign(data, data + static_cast<std::size_t>(pic.w) * pic.h * 3);
  stbi_image_free(data);
  return true;
}

bool reddish(Vec3 c) { return c.r > 2.0f * c.b && c.r > 2.0f * c.g; }
bool bluish(Vec3 c) { return c.b > 2.0f * c.r && c.b > 1.5f * c.g; }

class SceneFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
};

}  // namespace

// Two squares of small boxes: five 0.6 m red boxes 1 m apart, 10 m ahead at eye height (in the
// square around the origin), and five more 96 m to the right (the next square, out of view). The
// first frame builds both batches; still frames build none; moving one box rebuilds its square
// only, and giving one box a new look does the same. The picture shows each change.
TEST_F(SceneFrame, BatchesAreBuiltOnceAndRebuiltOnlyWhereSomethingChanged) {
  engine::Engine e;
  basic_world(e);
  const auto small = box_mesh({0.6f, 0.6f, 0.6f});
  std::vector<engine::SceneObject*> near;
  for (int i = 0; i < 5; ++i) {
    near.push_back(&add_mesh(e, "Near", small, engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}),
                             {(i - 2) * 1.0f, 2, 10}));
    add_mesh(e, "Far", small, engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}), {96.0f + i, 2, 10});
  }
  // Box 0 moves 1.5 m left on frame 4 (x -2 -> -3.5); box 4 turns blue on frame 6.
  // Their near faces are 9.7 m ahead: x_px = 320 + 32.1 x.
  const Vec3 moved_from{-2, 2, 9.7f}, moved_to{-3.5f, 2, 9.7f}, recoloured{2, 2, 9.7f};
  std::vector<int> built;
  Picture pic;
  const bool drawn = run(e, "scene_frame_batches.png", 8, pic, [&](int frame, const engine::WindowFrameStats& st) {
    built.push_back(st.batches_built);
    if (frame == 3) near[0]->node().set_position({-3.5f, 2, 10});
    if (frame == 5)
      near[4]->get_component<engine::Renderer>()->set_material(engine::Material::make("Blue", {0.1f, 0.1f, 0.9f, 1}));
  });
  if (!drawn) GTEST_SKIP() << "no OpenGL 3.3 display";
  // Frame:                             1  2  3  4  5  6  7  8
  EXPECT_EQ(built, (std::vector<int>{2, 0, 0, 1, 0, 1, 0, 0}));
  EXPECT_TRUE(reddish(pic.around(px_x(moved_to), px_y(moved_to)))) << "the moved box at its new place";
  EXPECT_FALSE(reddish(pic.around(px_x(moved_from), px_y(moved_from)))) << "nothing left at its old place";
  EXPECT_TRUE(bluish(pic.around(px_x(recoloured), px_y(recoloured)))) << "the box with the new look";
  EXPECT_TRUE(reddish(pic.around(px_x({0, 2, 9.7f}), px_y({0, 2, 9.7f})))) << "the boxes that did not change";
}

// A 20 m red tower 150 m ahead, past the end of a fog that ends at 120 m, is left out of the frame
// and the sky shows where it would stand, as it does beside it; with the fog ending at 400 m it is
// drawn. Either way the grey ground in front is drawn over the sky.
TEST_F(SceneFrame, NothingPastTheDrawDistanceIsDrawnAndTheSkyShowsInItsPlace) {
  struct Case {
    float fog_end;
    bool tower_drawn;
  };
  for (const Case c : {Case{120.0f, false}, Case{400.0f, true}}) {
    SCOPED_TRACE(testing::Message() << "fog ends at " << c.fog_end << " m");
    engine::Engine e;
    basic_world(e);
    e.lighting().fog_start = 100.0f;
    e.lighting().fog_end = c.fog_end;
    add_mesh(e, "Tower", box_mesh({20, 20, 20}), engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}), {0, 10, 150});
    int culled = 0;
    Picture pic;
    if (!run(e, "scene_frame_far.png", 3, pic, [&](int, const engine::WindowFrameStats& st) { culled = st.culled; }))
      GTEST_SKIP() << "no OpenGL 3.3 display";
    // The tower's middle (0, 10, 140) lands 18 pixels above the centre; the sky beside it, 150 px
    // to the right (33 m at that distance: clear of the tower's 10 m half-width).
    const Vec3 tower = pic.around(px_x({0, 10, 140}), px_y({0, 10, 140}));
    const Vec3 beside = pic.around(px_x({0, 10, 140}) + 150.0f, px_y({0, 10, 140}));
    if (c.tower_drawn) {
      EXPECT_GT(tower.r, tower.b + 20.0f) << "the tower in its red, through the fog";
    } else {
      EXPECT_GE(culled, 1);
      EXPECT_NEAR(tower.r, beside.r, 4.0f);
      EXPECT_NEAR(tower.g, beside.g, 4.0f);
      EXPECT_NEAR(tower.b, beside.b, 4.0f);
    }
    // The ground 10 m ahead, well below the horizon: grey, not sky blue.
    const Vec3 ground = pic.around(px_x({0, 0, 10}), px_y({0, 0, 10}));
    EXPECT_LT(std::fabs(ground.b - ground.r), 25.0f) << "the ground is drawn in front of the sky";
  }
}

// At half scale the world is drawn at 320 x 180 and scaled up: the screenshot is still 640 x 360
// and shows the same picture, a large red box in its place on the grey ground under the sky.
TEST_F(SceneFrame, HalfRenderScaleShowsTheSamePictureAtTheWindowsSize) {
  Picture full, half;
  for (float scale : {1.0f, 0.5f}) {
    engine::Engine e;
    basic_world(e);
    add_mesh(e, "Box", box_mesh({4, 4, 4}), engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}), {0, 2, 20});
    engine::set_window_render_scale(scale);
    const bool drawn = run(e, "scene_frame_scale.png", 3, scale == 1.0f ? full : half);
    engine::set_window_render_scale(1.0f);
    if (!drawn) GTEST_SKIP() << "no OpenGL 3.3 display";
  }
  ASSERT_EQ(half.w, kW);
  ASSERT_EQ(half.h, kH);
  // The box's face, the sky high above it, the ground below it: away from edges, where scaling
  // up changes nothing but the last bit.
  const Vec3 points[] = {{0, 2.5f, 18}, {0, 30, 60}, {0, 0, 6}};
  for (const Vec3& p : points) {
    SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << ", " << p.z << ")");
    const Vec3 a = full.around(px_x(p), px_y(p)), b = half.around(px_x(p), px_y(p));
    EXPECT_NEAR(a.r, b.r, 12.0f);
    EXPECT_NEAR(a.g, b.g, 12.0f);
    EXPECT_NEAR(a.b, b.b, 12.0f);
  }
  EXPECT_TRUE(reddish(half.around(px_x({0, 2.5f, 18}), px_y({0, 2.5f, 18}))));
}

// The player's picture settings reach the running window before its next frame: shadows off and
// back on at another size, a nearer draw distance, the swap interval, the render scale.
TEST_F(SceneFrame, DisplaySettingsApplyToTheNextFrame) {
  engine::Engine e;
  basic_world(e);  // a sun with shadows
  add_mesh(e, "Box", box_mesh({4, 4, 4}), engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}), {0, 2, 20});
  add_mesh(e, "Far", box_mesh({4, 4, 4}), engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}), {0, 2, 120});
  const engine::DisplaySettings was = engine::display_settings();
  std::vector<engine::WindowFrameStats> seen;
  Picture pic;
  const bool drawn = run(e, "scene_frame_display.png", 6, pic, [&](int frame, const engine::WindowFrameStats& st) {
    seen.push_back(st);
    engine::DisplaySettings d = engine::display_settings();
    if (frame == 1) d.shadow_map_size = 0;
    if (frame == 2) {
      d.shadow_map_size = 4096;
      d.draw_distance_m = 60.0f;  // the far box (120 m) is left out
      d.vsync = true;
    }
    if (frame == 4) d.render_scale = 0.5f;
    engine::set_display_settings(d);
  });
  engine::set_display_settings(was);
  if (!drawn) GTEST_SKIP() << "no OpenGL 3.3 display";
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].shadows) << "on at first (1024)";
  EXPECT_FALSE(seen[1].shadows) << "off from the frame after the change";
  EXPECT_EQ(seen[1].shadow_draw_calls, 0);
  EXPECT_TRUE(seen[2].shadows) << "back on, at 4096";
  EXPECT_GT(seen[2].culled, seen[1].culled) << "the far box past the draw distance";
  EXPECT_EQ(seen[5].width, kW) << "the window keeps its size at half render scale";
  EXPECT_TRUE(reddish(pic.around(px_x({0, 2.5f, 18}), px_y({0, 2.5f, 18})))) << "and still shows the near box";
}
