// The real game in a real window: drivetown runs tests/e2e/track_screens.scn on the test track,
// which takes a picture with the default car at rest and one after three seconds at full
// throttle. This test reads the pictures back and checks what a player would see: the sky above,
// the road and the grass below, the car in its own paint near the middle of the lower half, and
// the dashboard's speed and gear digits.
//
// The expected colours come from the scene itself (built headless in this process): the road's and
// the grass' materials lit by the scene's sun and ambient light, the car factory's paint for
// vehicle 1, the dashboard's rectangles from its own layout. The pictures are drawn by whatever
// OpenGL the display has (Mesa's llvmpipe under Xvfb), so the tolerances allow for rounding and
// dithering but not for a wrong colour.
//
// No display and no xvfb-run: the test is skipped.
#include <gtest/gtest.h>

#include <stb/stb_image.h>  // the decoder itself comes compiled in libstb

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/platform/log.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/renderer.h"
#include "engine/ui/widgets.h"
#include "scenes/car_factory.h"
#include "scenes/test_track.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec3;

// --- running the game --------------------------------------------------------------------------

// The command prefix that gives the game a display: none with DISPLAY (or Wayland) set, xvfb-run
// without. False when neither is there.
bool display_prefix(std::string& prefix) {
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
    prefix.clear();
    return true;
  }
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return false;
  prefix = "xvfb-run -a -s \"-screen 0 1280x720x24\" ";
  return true;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// --- pictures ----------------------------------------------------------------------------------

struct Picture {
  int w = 0, h = 0;
  unsigned char* data = nullptr;
  explicit Picture(const fs::path& p) {
    int n = 0;
    data = stbi_load(p.c_str(), &w, &h, &n, 3);
  }
  ~Picture() { stbi_image_free(data); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  Vec3 at(int x, int y) const {
    const unsigned char* q = data + (static_cast<std::size_t>(y) * w + x) * 3;
    return {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f};
  }
  Vec3 at01(float fx, float fy) const {
    return at(std::min(w - 1, static_cast<int>(fx * w)), std::min(h - 1, static_cast<int>(fy * h)));
  }
};

std::string rgb(Vec3 c) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.3f, %.3f, %.3f)", c.x, c.y, c.z);
  return b;
}

float gap(Vec3 a, Vec3 b) {
  const Vec3 d = glm::abs(a - b);
  return std::max(d.x, std::max(d.y, d.z));
}

// True when px is the paint `base` under some light: a scale of it between the shade (ambient
// only, about 0.45) and full sun with a highlight, and otherwise the same colour.
bool is_paint(Vec3 px, Vec3 base) {
  const float k = glm::dot(px, base) / glm::dot(base, base);
  return k > 0.35f && k < 1.8f && gap(px, base * k) < 0.08f;
}

// A rectangle of the picture in reference pixels of the interface (1920 x 1080, stretched).
struct Area {
  int x0, y0, x1, y1;  // picture pixels, x1/y1 exclusive
};
Area area_of(const engine::RectPlacement::Rect& r, const Picture& p) {
  const float sx = p.w / engine::kReferenceWidth, sy = p.h / engine::kReferenceHeight;
  return {static_cast<int>(r.x * sx), static_cast<int>(r.y * sy), static_cast<int>((r.x + r.w) * sx),
          static_cast<int>((r.y + r.h) * sy)};
}

template <class F>
int count(const Picture& p, const Area& a, F&& pred) {
  int n = 0;
  for (int y = std::max(0, a.y0); y < std::min(p.h, a.y1); ++y)
    for (int x = std::max(0, a.x0); x < std::min(p.w, a.x1); ++x) n += pred(p.at(x, y)) ? 1 : 0;
  return n;
}

// --- what the scene says ------------------------------------------------------------------------

// The test track built headless: the colours and rectangles the pictures should show.
struct Expected {
  Vec3 sky_clear;                 // the clear colour (the track has no sky dome)
  bool has_sky_dome = false;
  Vec3 road, grass;               // flat surfaces in full sun, as the lit shader computes them
  Vec3 paint;                     // vehicle 1's body colour
  engine::RectPlacement::Rect panel, speed, gear;  // the dashboard, reference pixels
  engine::Vec4 gear_color;
};

Vec3 material_color(engine::Engine& e, const char* object) {
  engine::SceneObject* o = e.find(object);
  if (!o || !o->get_component<engine::Renderer>()) return Vec3{-1};
  return Vec3(o->get_component<engine::Renderer>()->material()->color);
}

engine::RectPlacement::Rect rect_of(engine::Engine& e, const char* object) {
  engine::SceneObject* o = e.find(object);
  return o && o->get_component<engine::RectPlacement>() ? o->get_component<engine::RectPlacement>()->reference_rect()
                                                        : engine::RectPlacement::Rect{};
}

Expected expected_from_scene() {
  engine::set_log_quiet(true);
  engine::Engine e;
  build_test_track(e);
  Expected x;
  x.sky_clear = e.lighting().clear_color;
  x.has_sky_dome = e.lighting().sky != nullptr;
  // A face looking up gets ambient + sun * cos(angle to the sun); the sun's light travels along
  // its node's forward axis, so cos = -forward.y (sin 50° = 0.77 for the track's sun).
  Vec3 light = e.lighting().ambient_color * e.lighting().ambient_intensity;
  if (engine::SceneObject* sun = e.find("Sun"))
    if (const auto* l = sun->get_component<engine::Light>())
      light += l->color * l->intensity * std::max(0.0f, -sun->node().forward().y);
  x.road = material_color(e, "Road") * light;
  x.grass = material_color(e, "Ground") * light;
  x.paint = Vec3(vehicle_materials(1).body->color);
  x.panel = rect_of(e, "DashPanel");
  x.speed = rect_of(e, "DashSpeed");
  x.gear = rect_of(e, "DashGear");
  if (engine::SceneObject* g = e.find("DashGear"))
    if (const auto* t = g->get_component<engine::TextLabel>()) x.gear_color = t->color;
  return x;
}

// --- the test ----------------------------------------------------------------------------------

class TrackScreens : public ::testing::Test {
 protected:
  fs::path dir;
  void TearDown() override {
    if (!HasFailure() && !dir.empty()) fs::remove_all(dir);
    else if (!dir.empty()) std::printf("pictures and log kept in %s\n", dir.c_str());
  }
};

struct CarBlob {
  int pixels = 0;
  float cx = 0, cy = 0;  // centroid, fractions of the picture
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

// The car's paint above the dashboard (the rpm bar's red near the redline would look like paint).
CarBlob find_car(const Picture& p, Vec3 paint, int above_y) {
  CarBlob b;
  double sx = 0, sy = 0;
  for (int y = 0; y < std::min(above_y, p.h); ++y)
    for (int x = 0; x < p.w; ++x) {
      if (!is_paint(p.at(x, y), paint)) continue;
      ++b.pixels;
      sx += x;
      sy += y;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  if (b.pixels) b.cx = static_cast<float>(sx / b.pixels / p.w), b.cy = static_cast<float>(sy / b.pixels / p.h);
  return b;
}

TEST_F(TrackScreens, SkyRoadCarAndDashboardWhereAPlayerSeesThem) {
  std::string prefix;
  if (!display_prefix(prefix)) GTEST_SKIP() << "no display and no xvfb-run";

  const Expected want = expected_from_scene();
  ASSERT_GE(want.road.x, 0.0f) << "the test track has no Road";
  ASSERT_GE(want.grass.x, 0.0f) << "the test track has no Ground";
  ASSERT_GT(want.panel.w, 0.0f) << "the test track has no dashboard";

  dir = fs::temp_directory_path() / ("drivetown-screens-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string scn = std::string(DT_SOURCE_DIR) + "/tests/e2e/track_screens.scn";
  const std::string cmd = "cd '" + dir.string() + "' && " + prefix + "'" DT_BINARY_DIR "/drivetown' --prefs '" +
                          (dir / "prefs.db").string() + "' --script '" + scn + "' >'" + (dir / "log.txt").string() +
                          "' 2>&1";
  const int status = std::system(cmd.c_str());
  const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string log = read_text(dir / "log.txt");
  if (rc == 3) GTEST_SKIP() << "the game found no display:\n" << log;
  ASSERT_EQ(rc, 0) << log;

  const Picture rest(dir / "track_rest.png"), moving(dir / "track_moving.png");
  ASSERT_TRUE(rest.data && moving.data) << log;
  ASSERT_EQ(rest.w, moving.w);
  ASSERT_EQ(rest.h, moving.h);
  // The window opens at 1280 x 720 (a window manager may shrink it, never to a thumbnail).
  EXPECT_GE(rest.w, 640);
  EXPECT_GE(rest.h, 360);

  const Area panel = area_of(want.panel, rest);
  for (const Picture* p : {&rest, &moving}) {
    SCOPED_TRACE(p == &rest ? "at rest" : "after 3 s at full throttle");

    // Sky: the top eighth of the picture, across its width.
    for (float fx : {0.02f, 0.3f, 0.5f, 0.7f, 0.98f})
      for (float fy : {0.01f, 0.06f, 0.12f}) {
        const Vec3 c = p->at01(fx, fy);
        EXPECT_GT(c.z, c.x + 0.15f) << "sky at " << fx << ", " << fy << " is not blue: " << rgb(c);
        if (!want.has_sky_dome) {
          EXPECT_LT(gap(c, want.sky_clear), 0.03f) << "sky " << rgb(c) << " vs " << rgb(want.sky_clear);
        }
      }

    // Road: the bottom rows either side of the dashboard are the road in front of the camera
    // (12 m wide, seen from a few metres up); the far left at mid-height is the grass beside it.
    for (float fx : {0.1f, 0.25f, 0.75f, 0.9f}) {
      const Vec3 c = p->at01(fx, 0.9f);
      EXPECT_LT(gap(c, want.road), 0.04f) << "road at " << fx << ": " << rgb(c) << " vs " << rgb(want.road);
    }
    const Vec3 grass = p->at01(0.03f, 0.5f);
    EXPECT_LT(gap(grass, want.grass), 0.04f) << "grass " << rgb(grass) << " vs " << rgb(want.grass);

    // The car: its paint, centred across the picture, in the lower half, at a size that reads as a
    // car a few metres ahead (about a fifth of the width; not a speck, not filling the screen).
    const CarBlob car = find_car(*p, want.paint, panel.y0);
    const float share = static_cast<float>(car.pixels) / static_cast<float>(p->w * p->h);
    EXPECT_GT(share, 0.01f) << car.pixels << " pixels of paint " << rgb(want.paint);
    EXPECT_LT(share, 0.15f) << car.pixels << " pixels of paint";
    EXPECT_NEAR(car.cx, 0.5f, 0.06f) << "the car is off centre";
    EXPECT_GT(car.cy, 0.5f) << "the car is not in the lower half";
    const float width = static_cast<float>(car.x1 - car.x0 + 1) / static_cast<float>(p->w);
    EXPECT_GT(width, 0.08f);
    EXPECT_LT(width, 0.4f);

    // The dashboard's panel darkens what is under it; its digits are light.
    const Vec3 under = p->at01((want.panel.x + 8) / engine::kReferenceWidth, (want.panel.y + 8) / engine::kReferenceHeight);
    EXPECT_LT(under.x + under.y + under.z, want.road.x + want.road.y + want.road.z) << "panel " << rgb(under);
    const Vec3 gear_rgb = Vec3(want.gear_color);
    EXPECT_GT(count(*p, area_of(want.gear, *p), [&](Vec3 c) { return gap(c, gear_rgb) < 0.12f; }), 50)
        << "no gear digit in " << rgb(gear_rgb);
  }

  // The speed: "0" at rest, two digits after three seconds: about twice the light pixels.
  auto light = [](Vec3 c) { return std::min(c.x, std::min(c.y, c.z)) > 0.8f; };
  const int digits_rest = count(rest, area_of(want.speed, rest), light);
  const int digits_moving = count(moving, area_of(want.speed, moving), light);
  EXPECT_GT(digits_rest, 50) << "no speed on the dashboard at rest";
  EXPECT_GT(digits_moving, digits_rest * 3 / 2) << "the dashboard does not follow the car";
}

}  // namespace
