// Point and spot lights and the batching of small meshes, as drawn in a real window (Xvfb with
// Mesa's llvmpipe in CI) and read back from a screenshot.
//
// The light scenes are seen from straight above at night: no sun, a dim white ambient light, a
// grey floor, no fog. Seen so, the floor is a plain map: a floor point (x, z) lands at
// x_px = W/2 + f x / H and y_px = H_px/2 - f z / H, with H the camera's height and f the focal
// length in pixels, and every pixel of the floor that no light reaches is the same grey.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/gl/scene_renderer.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
#include "tests/engine/window/test_scene.h"

namespace {

using engine::Vec3;
using namespace window_test;

constexpr int kW = 640, kH = 360;

struct Image {
  int w = 0, h = 0;
  unsigned char* data = nullptr;
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { stbi_image_free(data); }
  // The mean colour of the 5 x 5 pixels around (x, y), 0..255.
  Vec3 around(float fx, float fy) const {
    const int cx = static_cast<int>(std::lround(fx)), cy = static_cast<int>(std::lround(fy));
    Vec3 sum{0, 0, 0};
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
      for (int x = cx - 2; x <= cx + 2; ++x) {
        if (x < 0 || y < 0 || x >= w || y >= h) continue;
        const unsigned char* p = data + (static_cast<std::size_t>(y) * w + x) * 3;
        sum += Vec3{p[0], p[1], p[2]};
        ++n;
      }
    return n ? sum / static_cast<float>(n) : sum;
  }
};

// Draws e in a width x height window for a few frames and loads the last one. False (the test
// skipped) without a display that gives OpenGL 3.3.
bool draw(engine::Engine& e, const std::string& name, Image& img, int width = kW, int height = kH) {
  engine::set_log_quiet(true);
  const std::string path = std::string(DT_BINARY_DIR) + "/" + name;
  std::filesystem::remove(path);
  engine::WindowOptions o;
  o.width = width;
  o.height = height;
  o.vsync = false;
  int frame = 0;
  bool taken = false;
  std::string error;
  auto run = [&] {
    return engine::run_windowed(e, o, [&](engine::Engine&) {
      if (++frame < 3) return true;
      taken = engine::take_screenshot(path, error);
      return false;
    });
  };
  int rc = run();
  if (rc == 3) rc = run();  // once more: a display under load may refuse a context now and then
  if (rc == 3) return false;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(taken) << error;
  int comp = 0;
  if (taken) img.data = stbi_load(path.c_str(), &img.w, &img.h, &comp, 3);
  EXPECT_NE(img.data, nullptr);
  EXPECT_EQ(img.w, width);
  EXPECT_EQ(img.h, height);
  return true;
}

bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// --- the night floor ------------------------------------------------------------------------------

constexpr float kEyeHeight = 20.0f;
const float kFocal = (kH / 2.0f) / std::tan(glm::radians(30.0f));  // 60° vertical field of view
constexpr float kFloorGrey = 0.5f, kAmbient = 0.1f;

Vec3 floor_pixel_xy(float x, float z) { return {kW / 2.0f + kFocal * x / kEyeHeight, kH / 2.0f - kFocal * z / kEyeHeight, 0}; }

// A camera kEyeHeight above the origin looking straight down (+X to the right, +Z up the picture),
// no sun, a dim white ambient light, a 60 m grey floor with its top at y = 0.
void night_floor(engine::Engine& e) {
  auto& cam = e.create_object("Main Camera");
  cam.node().set_position({0, kEyeHeight, 0});
  cam.node().set_rotation(engine::euler(90, 0, 0));
  cam.add_component<engine::Camera>().far_clip = 100.0f;
  auto& lighting = e.lighting();
  lighting.sky = nullptr;
  lighting.clear_color = {0, 0, 0};
  lighting.fog = false;
  lighting.ambient_color = {1, 1, 1};
  lighting.ambient_intensity = kAmbient;
  add_mesh(e, "Floor", box_mesh({60, 0.2f, 60}), engine::Material::make("Floor", {kFloorGrey, kFloorGrey, kFloorGrey, 1}),
           {0, -0.1f, 0});
}

engine::Light& add_light(engine::Engine& e, const std::string& name, engine::LightType type, Vec3 at, float pitch,
                         float range, float intensity, Vec3 color = {1, 1, 1}, float spot_angle = 40.0f) {
  auto& o = e.create_object(name);
  o.node().set_position(at);
  o.node().set_rotation(engine::euler(pitch, 0, 0));
  auto& l = o.add_component<engine::Light>();
  l.type = type;
  l.range = range;
  l.intensity = intensity;
  l.color = color;
  l.spot_angle = spot_angle;
  return l;
}

class SceneLights : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
};

TEST_F(SceneLights, SpotsLightTheirConePointsTheirReachAndDarkLightsNothing) {
  engine::Engine e;
  night_floor(e);
  using engine::LightType;
  // Straight down from 4 m, a 40° cone: a disc of 4 tan 20° = 1.46 m on the floor.
  add_light(e, "Spot", LightType::Spot, {-8, 4, 4}, 90, 10, 1.5f);
  // Pitched 60° down from +Z: it shines along its forward axis onto (0, 6.31), 30° off the
  // vertical, so the floor right below it is outside its cone.
  add_light(e, "Tilted", LightType::Spot, {0, 4, 4}, 60, 10, 1.5f);
  // An orange point 1 m above the floor, reaching 5 m.
  add_light(e, "Point", LightType::Point, {8, 1, 4}, 0, 5, 1.0f, {1.0f, 0.6f, 0.2f});
  add_light(e, "Zero", LightType::Spot, {-8, 4, -6}, 90, 10, 0.0f);
  add_light(e, "Disabled", LightType::Point, {8, 1, -6}, 0, 5, 1.0f).set_enabled(false);
  add_light(e, "Hidden", LightType::Point, {0, 1, -6}, 0, 5, 1.0f).object().set_active(false);
  // Small tiles, drawn as one batch from the CPU, under a point light reaching 2.5 m; one more
  // tile out of its reach.
  const auto tile = box_mesh({0.9f, 0.1f, 0.9f});
  const auto grey = engine::Material::make("Floor", {kFloorGrey, kFloorGrey, kFloorGrey, 1});
  for (int i = -1; i <= 1; ++i)
    for (int k = -1; k <= 1; ++k) add_mesh(e, "Tile", tile, grey, {-16.0f + i, 0.0f, -6.0f + k});
  add_mesh(e, "Tile", tile, grey, {-16.0f, 0.0f, -2.5f});
  add_light(e, "OverTiles", LightType::Point, {-16, 1, -6}, 0, 2.5f, 1.0f);

  Image img;
  if (!draw(e, "scene_lights_floor.png", img)) GTEST_SKIP() << "no OpenGL 3.3 display";
  ASSERT_NE(img.data, nullptr);

  auto at = [&](float x, float z) {
    const Vec3 p = floor_pixel_xy(x, z);
    return img.around(p.x, p.y);
  };
  // Far from every light: the ambient light alone.
  const Vec3 dark = at(18, -10);
  EXPECT_NEAR(dark.g, 255.0f * kFloorGrey * kAmbient, 1.5f);

  enum Expect { kLit, kUnchanged };
  struct Probe {
    const char* what;
    float x, z;
    Expect expect;
    float min_gain = 0.0f;  // of the green channel, 0..255, when lit
  };
  const Probe probes[] = {
      {"the spot's centre", -8, 4, kLit, 60},
      {"inside the spot's cone, 14° off its axis", -7, 4, kLit, 80},
      {"in the spot's soft edge, 19° off its axis", -6.62f, 4, kLit, 5},
      {"outside the spot's cone, 32° off its axis (in its reach)", -5.5f, 4, kUnchanged},
      {"outside the spot's cone on the other side", -8, 1.5f, kUnchanged},
      {"where the tilted spot points", 0, 6.31f, kLit, 50},
      {"right below the tilted spot", 0, 4, kUnchanged},
      {"behind the tilted spot", 0, 1.5f, kUnchanged},
      {"below the point light", 8, 4, kLit, 25},
      {"3 m from the point light's foot", 11, 4, kLit, 3},
      {"just inside the point light's range, faded out (no step at the edge)", 12.8f, 4, kUnchanged},
      {"beyond the point light's range", 8, -1.5f, kUnchanged},
      {"beyond the point light's range, the other way", 13.5f, 4, kUnchanged},
      {"below a spot of intensity 0", -8, -6, kUnchanged},
      {"below a disabled light", 8, -6, kUnchanged},
      {"below a light on an inactive object", 0, -6, kUnchanged},
      {"the batched tile below its light", -16, -6, kLit, 40},
      {"a batched tile beside it", -15, -6, kLit, 5},
      {"a batched tile out of the light's reach", -16, -2.5f, kUnchanged},
  };
  for (const Probe& p : probes) {
    const Vec3 c = at(p.x, p.z);
    if (p.expect == kLit)
      EXPECT_GT(c.g - dark.g, p.min_gain) << p.what << ": " << c.r << " " << c.g << " " << c.b;
    else
      EXPECT_NEAR(c.g, dark.g, 1.5f) << p.what << ": " << c.r << " " << c.g << " " << c.b;
  }
  // The cone's edge fades out, and the point light towards its foot.
  EXPECT_GT(at(-7, 4).g, at(-6.62f, 4).g + 30);
  EXPECT_GT(at(8, 4).g, at(10, 4).g + 10);
  // The point light's own colour: the gain of green over red is the light's 0.6, of blue 0.2.
  const Vec3 orange = at(8, 4) - dark;
  EXPECT_NEAR(orange.g / orange.r, 0.6f, 0.08f);
  EXPECT_NEAR(orange.b / orange.r, 0.2f, 0.08f);
  // A white spot lights grey as grey.
  const Vec3 white = at(-8, 4);
  EXPECT_NEAR(white.r, white.b, 2.0f);
}

TEST_F(SceneLights, MoreLightsThanTheShaderHoldsKeepTheNearestToTheCamera) {
  engine::Engine e;
  night_floor(e);
  // A row of 20 small point lights 2 m apart across the view, 0.4 m above the floor: each lights a
  // disc of its own. The four farthest from the camera (the outermost) are left out.
  std::vector<float> xs;
  for (int i = 0; i < 20; ++i) xs.push_back(-19.4f + 2.0f * static_cast<float>(i));
  for (float x : xs) add_light(e, "Lamp", engine::LightType::Point, {x, 0.4f, 0}, 0, 0.9f, 1.0f);
  static_assert(engine::gl::kMaxLocalLights == 16);

  Image img;
  if (!draw(e, "scene_lights_many.png", img)) GTEST_SKIP() << "no OpenGL 3.3 display";
  ASSERT_NE(img.data, nullptr);
  const Vec3 d = floor_pixel_xy(0, 5);
  const float dark = img.around(d.x, d.y).g;
  for (float x : xs) {
    const Vec3 p = floor_pixel_xy(x, 0);
    const float g = img.around(p.x, p.y).g;
    if (std::fabs(x) > 16.0f) EXPECT_NEAR(g, dark, 1.5f) << "the lamp at x = " << x << " should be left out";
    else EXPECT_GT(g - dark, 40.0f) << "the lamp at x = " << x << " is dark";
  }
}

// --- batching ---------------------------------------------------------------------------------------

TEST(SceneBatching, SmallMeshesThatLookTheSameTakeOneDrawWhereverTheyAre) {
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  struct Case {
    int same;          // small red boxes, each with a material of its own that reads the same
    int other;         // small blue boxes
    int large;         // boxes too big to batch
    int colour_draws;  // besides the sky and the ground
  };
  const Case cases[] = {
      {1, 0, 0, 1},
      {8, 0, 0, 1},
      {8, 3, 0, 2},
      {8, 0, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.same << " red, " << c.other << " blue, " << c.large << " large");
    engine::Engine e;
    basic_world(e);  // eye at (0, 2, 0) looking along +Z; a sun with shadows
    // A row of 0.6 m boxes at eye height, their near faces 9.7 m ahead, 0.9 m apart:
    // x_px = 640 + 623.5 x / 9.7.
    struct Placed {
      float x;
      bool red;
    };
    std::vector<Placed> placed;
    const auto small = box_mesh({0.6f, 0.6f, 0.6f});
    const int n = c.same + c.other;
    for (int i = 0; i < n; ++i) {
      const float x = (static_cast<float>(i) - (n - 1) * 0.5f) * 0.9f;
      const bool red = i < c.same;
      add_mesh(e, "Small", small,
               red ? engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}) : engine::Material::make("Blue", {0.1f, 0.1f, 0.9f, 1}),
               {x, 2, 10});
      placed.push_back({x, red});
    }
    for (int i = 0; i < c.large; ++i)
      add_mesh(e, "Large", box_mesh({4, 4, 4}), engine::Material::make("Red", {0.9f, 0.1f, 0.1f, 1}),
               {(i ? 1 : -1) * 12.0f, 2, 30});

    Image img;
    if (!draw(e, "scene_batching.png", img, 1280, 720)) {
      // Without OpenGL 3.3 at all the test is skipped; once a case has drawn, it is a failure.
      if (&c == &cases[0]) GTEST_SKIP() << "no OpenGL 3.3 display";
      FAIL() << "the display stopped giving an OpenGL 3.3 window";
    }
    ASSERT_NE(img.data, nullptr);
    const auto stats = engine::last_window_stats();
    // Sky and ground, then one draw per look of the small boxes and one per large box; the shadow
    // pass draws the ground, each large box and all small casters together.
    EXPECT_EQ(stats.world_draw_calls - stats.shadow_draw_calls, 2 + c.colour_draws);
    EXPECT_EQ(stats.shadow_draw_calls, 1 + c.large + 1);
    // Every box where it was put, in its own colour.
    for (const Placed& p : placed) {
      const Vec3 px = img.around(640.0f + 623.5f / 9.7f * p.x, 360.0f);
      if (p.red) EXPECT_GT(px.r, 2.0f * px.b) << "the red box at x = " << p.x;
      else EXPECT_GT(px.b, 2.0f * px.r) << "the blue box at x = " << p.x;
    }
  }
}

}  // namespace
