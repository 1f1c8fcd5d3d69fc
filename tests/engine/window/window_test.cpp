// The windowed platform under a real display (Xvfb with Mesa's llvmpipe in CI): what is drawn, and
// how mouse and touch events reach the interface through SDL's event queue.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
#include "engine/render/particles.h"
#include "engine/time/time.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window/test_scene.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using namespace window_test;

bool have_display() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

#define REQUIRE_DISPLAY() \
  if (!have_display()) GTEST_SKIP() << "no display (run under xvfb-run)"

// Runs the window; the script gets the frame number (1 first) and returns false to end.
int run(engine::Engine& e, const std::function<bool(int)>& script, engine::WindowOptions o = {}) {
  o.vsync = false;
  int frame = 0;
  return engine::run_windowed(e, o, [&](engine::Engine&) { return script(++frame); });
}

// Every test that draws: skipped without a display; a quiet log, then a fresh engine.
struct QuietLog {
  QuietLog() { engine::set_log_quiet(true); }
};
class DrawnWindow : public ::testing::Test, QuietLog {
 protected:
  void SetUp() override { REQUIRE_DISPLAY(); }
  engine::Engine e;
};
using WindowDrawing = DrawnWindow;
using WindowText3D = DrawnWindow;
using WindowInput = DrawnWindow;

struct Pixels {
  int w = 0, h = 0;
  unsigned char* data = nullptr;
  ~Pixels() { stbi_image_free(data); }
  // Reads an RGB image; data stays null when it cannot be read.
  void load(const std::string& path) {
    int comp = 0;
    data = stbi_load(path.c_str(), &w, &h, &comp, 3);
  }
  Vec3 at(int x, int y) const {
    const unsigned char* p = data + (static_cast<std::size_t>(y) * w + x) * 3;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
};

// Runs e up to frame `last` and takes a screenshot of it into the build folder as `name`;
// each_frame, if given, sees every frame number before that.
struct Screenshot {
  int rc = 0;  // run()'s: 3 without an OpenGL 3.3 display
  bool taken = false;
  std::string path, error;
};
Screenshot take_screenshot_at(engine::Engine& e, const std::string& name, int last,
                              const std::function<void(int)>& each_frame = {}) {
  Screenshot s;
  s.path = std::string(DT_BINARY_DIR) + "/" + name;
  std::filesystem::remove(s.path);
  s.rc = run(e, [&](int f) {
    if (each_frame) each_frame(f);
    if (f < last) return true;
    s.taken = engine::take_screenshot(s.path, s.error);
    return false;
  });
  return s;
}

engine::SceneObject& hud_canvas(engine::Engine& e) {
  auto& canvas = e.create_object("CanvasVKT");
  canvas.add_component<engine::Canvas>();
  return canvas;
}

engine::Button& add_button(engine::Engine& e, engine::SceneObject& parent, const std::string& name, Vec2 center_ref,
                           Vec2 size_ref) {
  auto& o = e.create_object(name, &parent);
  o.add_component<engine::RectPlacement>().place({0, 0}, center_ref - size_ref * 0.5f, size_ref);
  return o.add_component<engine::Button>();
}

void push_mouse(Uint32 type, int x, int y) {
  SDL_Event ev{};
  ev.type = type;
  ev.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ev.button.which = 0;
  ev.button.button = SDL_BUTTON_LEFT;
  ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  ev.button.clicks = 1;
  ev.button.x = x;
  ev.button.y = y;
  SDL_PushEvent(&ev);
}

void push_finger(Uint32 type, SDL_FingerID finger, float x01, float y01) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.touchId = 1;
  ev.tfinger.fingerId = finger;
  ev.tfinger.x = x01;
  ev.tfinger.y = y01;
  ev.tfinger.pressure = 1.0f;
  ev.tfinger.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  SDL_PushEvent(&ev);
}

// --- what is drawn ---------------------------------------------------------------------------------

TEST_F(WindowDrawing, SkyGroundBoxesAndHudLandWhereTheCameraPutsThem) {
  basic_world(e);
  add_mesh(e, "Car", box_mesh({2, 2, 2}), engine::Material::make("Body", {0.9f, 0.08f, 0.06f, 1}), {0, 1, 10});
  add_mesh(e, "Marker", box_mesh({1, 1, 1}), engine::Material::make("Blue", {0.1f, 0.2f, 0.95f, 1}), {4, 1, 12});
  auto& canvas = hud_canvas(e);
  auto& label_obj = e.create_object("Speed", &canvas);
  label_obj.add_component<engine::RectPlacement>().place({0, 0}, {40, 30}, {600, 120});
  auto& label = label_obj.add_component<engine::TextLabel>();
  label.text = "SPEED 888";
  label.font_size = 96;
  label.alignment = engine::TextLabel::Align::Left;

  const Screenshot shot = take_screenshot_at(e, "window_test_scene.png", 4);
  if (shot.rc == 3) GTEST_SKIP() << "no OpenGL 3.3 display";
  ASSERT_EQ(shot.rc, 0);
  ASSERT_TRUE(shot.taken) << shot.error;
  const auto stats = engine::last_window_stats();

  Pixels img;
  img.load(shot.path);
  ASSERT_NE(img.data, nullptr);
  ASSERT_EQ(img.w, 1280);
  ASSERT_EQ(img.h, 720);

  // Sky, top centre: looking 29° up, well into the blue of the gradient.
  const Vec3 sky = img.at(640, 30);
  EXPECT_GT(sky.b, sky.r + 0.1f) << sky.r << " " << sky.g << " " << sky.b;
  // Ground, bottom centre: a grey road 3.7 m ahead (2 m / tan(atan(0.944 * tan 30°))).
  const Vec3 ground = img.at(640, 705);
  EXPECT_LT(std::abs(ground.r - ground.b), 0.08f);
  EXPECT_GT(ground.g, 0.15f);
  EXPECT_LT(ground.g, 0.85f);
  // The red box 10 m ahead, 1 m below the eye: y = 360 + 360 * (1/10) / tan 30° = 422.
  const Vec3 car = img.at(640, 422);
  EXPECT_GT(car.r, 2.0f * car.g) << car.r << " " << car.g << " " << car.b;
  EXPECT_GT(car.r, 2.0f * car.b);
  // +X is on the right: the blue marker at x = 4, z = 12 lands at
  // 640 + 640 * (4/12) / (tan 30° * 16/9) = 848, y = 360 + 360 * (1/12) / tan 30° = 412.
  const Vec3 marker = img.at(848, 412);
  EXPECT_GT(marker.b, marker.r + 0.2f) << marker.r << " " << marker.g << " " << marker.b;
  const Vec3 mirrored = img.at(1280 - 848, 412);
  EXPECT_LT(mirrored.b, mirrored.r + 0.2f) << "the marker shows mirrored";
  // HUD text: white glyphs over the sky in its rect (40..640, 30..150 reference = 27..427, 20..100).
  int white = 0;
  for (int y = 20; y < 100; ++y)
    for (int x = 27; x < 427; ++x) {
      const Vec3 c = img.at(x, y);
      if (c.r > 0.9f && c.g > 0.9f && c.b > 0.9f) ++white;
    }
  EXPECT_GT(white, 200);
  // Shadows were drawn; the world is a handful of draws (ground, two boxes, sky, their shadows).
  EXPECT_TRUE(stats.shadows);
  EXPECT_GE(stats.world_draw_calls, 4);
  EXPECT_GT(stats.interface_draw_calls, 0);
}

TEST_F(WindowDrawing, MeshChangesShowWithoutANewMesh) {
  // Deformation writes the vertices of a mesh already on the GPU: the next frame must show them.
  basic_world(e);
  auto mesh = box_mesh({2, 2, 2});
  add_mesh(e, "Car", mesh, engine::Material::make("Body", {0.9f, 0.08f, 0.06f, 1}), {0, 1, 10});
  const Screenshot shot = take_screenshot_at(e, "window_test_deformed.png", 6, [&](int f) {
    if (f != 3) return;
    // Squash the box to the ground: where its centre was is now sky or fog over the road.
    auto v = mesh->vertices;
    for (auto& p : v) p.y = p.y * 0.1f - 0.9f;
    mesh->set_vertices(v);
  });
  if (shot.rc == 3) GTEST_SKIP();
  ASSERT_TRUE(shot.taken) << shot.error;
  Pixels img;
  img.load(shot.path);
  ASSERT_NE(img.data, nullptr);
  const Vec3 c = img.at(640, 422);
  EXPECT_LT(c.r, 2.0f * c.b) << "the old box is still drawn";
}

// --- 3-D text in the world ----------------------------------------------------------------------------

// The numbers below come from basic_world's camera: eye at (0, 2, 0) looking along +Z, 60° vertical
// field of view at 1280 x 720, so one metre across at distance z is 360 / tan 30° / z = 623.5 / z
// pixels, x = 640 + 623.5 X / z and y = 360 + 623.5 (2 - Y) / z.
// DejaVu Sans: ascent 1901, descent 483, capital height 1493 font units; a line of 1 m is
// 1901 + 483 = 2384 units, so capitals are 1493 / 2384 = 0.626 m tall and their baseline sits
// 1901 / 2384 - 0.5 = 0.297 m below the text's origin.
constexpr float kFocalPx = 623.5f;
const Vec3 kTextGreen{0.1f, 0.85f, 0.1f};

bool is_text_green(const Vec3& c) { return c.g > 0.5f && c.g > c.r + 0.25f && c.g > c.b + 0.25f; }

struct GreenBox {
  int count = 0;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;  // inclusive
  int column(const Pixels& img, int x) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += is_text_green(img.at(x, y));
    return n;
  }
};

GreenBox find_green(const Pixels& img, int x0, int y0, int x1, int y1) {
  GreenBox b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (is_text_green(img.at(x, y))) {
        ++b.count;
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

engine::Text3D& add_text(engine::Engine& e, const std::string& name, const std::string& text, Vec3 pos, float yaw,
                         float size, engine::SceneObject* on = nullptr) {
  engine::SceneObject& o = on ? *on : e.create_object(name);
  o.node().set_position(pos);
  o.node().set_euler_angles({0, yaw, 0});
  auto& t = o.add_component<engine::Text3D>();
  t.text = text;
  t.color = engine::Vec4(kTextGreen, 1.0f);
  t.character_size = size;
  return t;
}

// Draws a few frames of e and loads the last one into img; false (with the test skipped or
// failed) when there is nothing to look at.
bool shoot(engine::Engine& e, const std::string& name, Pixels& img) {
  const Screenshot shot = take_screenshot_at(e, name, 4);
  if (shot.rc == 3) return false;
  EXPECT_TRUE(shot.taken) << shot.error;
  if (shot.taken) img.load(shot.path);
  return img.data && img.w == 1280 && img.h == 720;
}

TEST_F(WindowText3D, GeometryInFrontHidesTextAndTextReadsOnItsPlane) {
  basic_world(e);
  // A red wall 6 m wide, 2 m tall, its near face at z = 9.5.
  add_mesh(e, "Wall", box_mesh({6, 2, 1}), engine::Material::make("Body", {0.9f, 0.08f, 0.06f, 1}), {0, 1, 10});
  // Turned by 180° their forward is -Z: they read towards the camera.
  add_text(e, "Front", "LLL", {-1.6f, 1, 9}, 180, 1.0f);
  add_text(e, "Behind", "LLL", {1.6f, 1, 11.5f}, 180, 1.0f);
  // Over the sky, but it reads away from the camera: seen from behind, nothing.
  add_text(e, "Away", "LLL", {0, 3.2f, 9}, 0, 1.0f);
  Pixels img;
  if (!shoot(e, "window_test_text3d.png", img)) GTEST_SKIP() << "no OpenGL 3.3 display";

  // The text in front of the wall: capitals 0.626 m tall at z = 9 are 623.5 * 0.626 / 9 = 43.4 px;
  // from Y = 1 - 0.297 = 0.703 to 1.329, so centred at y = 360 + 623.5 * (2 - 1.016) / 9 = 428.2;
  // centred across x = 640 - 623.5 * 1.6 / 9 = 529.2 (the ink's side bearings shift it a little).
  const GreenBox front = find_green(img, 400, 340, 640, 520);
  ASSERT_GT(front.count, 300) << "the text in front of the wall is not drawn";
  const int height = front.y1 - front.y0 + 1;
  EXPECT_NEAR(height, 43.4, 5.0);
  EXPECT_NEAR((front.y0 + front.y1) * 0.5, 428.2, 4.0);
  EXPECT_NEAR((front.x0 + front.x1) * 0.5, 529.2, 15.0);
  // Read the right way round: an L's stem is its leftmost ink (the full height), its foot its
  // rightmost (a bar a seventh of the height thick). Mirrored, it would be the other way.
  EXPECT_GE(front.column(img, front.x0 + 1), height * 7 / 10);
  EXPECT_LE(front.column(img, front.x1 - 1), height * 35 / 100);

  // Behind the wall it would show around x = 640 + 623.5 * 1.6 / 11.5 = 727, y = 413.
  const GreenBox behind = find_green(img, 650, 370, 810, 460);
  EXPECT_EQ(behind.count, 0) << "text behind the wall shows through it";
  // The turned-away text would be at y = 360 - 623.5 * 1.216 / 9 = 276.
  const GreenBox away = find_green(img, 540, 230, 740, 320);
  EXPECT_EQ(away.count, 0) << "text seen from behind is drawn";
}

TEST_F(WindowText3D, TextOnAnObjectWithAMeshSitsOnTheMeshFace) {
  // A number plate carries its text on the plate's own object: the text must come out of the
  // board onto the face towards which it reads, not stay inside at the object's origin.
  basic_world(e);
  auto& board = add_mesh(e, "Plate", box_mesh({2.0f, 0.8f, 0.3f}), engine::Material::make("Plate", {0.3f, 0.3f, 0.3f, 1}),
                         {0, 0, 0});
  add_text(e, "Plate", "LLL", {0, 1, 8}, 180, 0.6f, &board);
  Pixels img;
  if (!shoot(e, "window_test_text3d_plate.png", img)) GTEST_SKIP() << "no OpenGL 3.3 display";
  // The board's near face is at z = 8 - 0.15; its centre lands at y = 360 + 623.5 / 7.85 = 439.
  const GreenBox text = find_green(img, 540, 400, 740, 480);
  EXPECT_GT(text.count, 100) << "the text stays inside its board";
}

// --- interface input through SDL's queue -------------------------------------------------------------

TEST_F(WindowInput, MouseClicksAButtonOnTheNextFrameAndHoldsItWhileDown) {
  auto& canvas = hud_canvas(e);
  // The button in the middle: 400 x 200 reference pixels = 267 x 133 at 1280 x 720.
  auto& button = add_button(e, canvas, "Go", {960, 540}, {400, 200});
  std::vector<std::int64_t> clicked_frames;
  button.add_listener([&] { clicked_frames.push_back(engine::Time::frame_count()); });
  // An inactive button on top of it is neither drawn nor hit, so it does not block the click.
  auto& hidden = add_button(e, canvas, "Hidden", {960, 540}, {400, 200});
  int hidden_clicks = 0;
  hidden.add_listener([&] { ++hidden_clicks; });
  hidden.object().set_active(false);

  std::int64_t up_frame = 0;
  bool pressed_while_down = false, pressed_after_up = true;
  const int rc = run(e, [&](int f) {
    switch (f) {
      case 3: push_mouse(SDL_MOUSEBUTTONDOWN, 640, 360); break;
      case 6:
        pressed_while_down = button.pressed;
        push_mouse(SDL_MOUSEBUTTONUP, 650, 370);
        up_frame = engine::Time::frame_count() + 1;  // pumped before the next frame
        break;
      case 9:
        pressed_after_up = button.pressed;
        // Outside every button: nothing.
        push_mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
        push_mouse(SDL_MOUSEBUTTONUP, 100, 100);
        break;
      case 12:
        // Down on the button, up outside it: a cancelled press.
        push_mouse(SDL_MOUSEBUTTONDOWN, 640, 360);
        break;
      case 14: push_mouse(SDL_MOUSEBUTTONUP, 1200, 700); break;
      default: break;
    }
    return f < 18;
  });
  if (rc == 3) GTEST_SKIP();
  EXPECT_TRUE(pressed_while_down);
  EXPECT_FALSE(pressed_after_up);
  // Found while drawing the frame the release was pumped into, delivered in the next frame's input phase.
  ASSERT_EQ(clicked_frames.size(), 1u);
  EXPECT_EQ(clicked_frames[0], up_frame + 1);
  EXPECT_EQ(hidden_clicks, 0);
  EXPECT_FALSE(button.pressed);
}

// A widget is placed in the rectangle of its nearest placed ancestor, whatever lies between: a
// plain object, a placement that is switched off (not drawn, still a frame), a canvas inside the
// tree (the screen again), a canvas placed in its own parent's rectangle. Each button is hit at
// the window pixels its frame puts it at (1280 x 720: 2/3 of the 1920 x 1080 reference).
TEST_F(WindowInput, ButtonsDeepInTheTreeAreHitWhereTheirFramesPutThem) {
  auto& canvas = hud_canvas(e);
  auto placed = [&](const std::string& name, engine::SceneObject* parent, Vec2 at, Vec2 size) -> engine::SceneObject& {
    auto& o = e.create_object(name, parent);
    o.add_component<engine::RectPlacement>().place({0, 0}, at, size);
    return o;
  };
  // The top right quarter: x 960..1920, y 0..540.
  auto& quarter = placed("Quarter", &canvas, {960, 0}, {960, 540});
  auto& group = e.create_object("Group", &quarter);
  // (480, 270) in the quarter: (1440, 270), at 2/3 (960, 180).
  auto& a = add_button(e, group, "A", {480, 270}, {200, 100});
  auto& off = placed("Off", &quarter, {0, 270}, {960, 270});
  off.get_component<engine::RectPlacement>()->set_enabled(false);
  // (240, 135) in (960, 270): (1200, 405), at 2/3 (800, 270).
  auto& b = add_button(e, off, "B", {240, 135}, {200, 100});
  auto& inner = e.create_object("InnerCanvas", &quarter);
  inner.add_component<engine::Canvas>();
  // On the screen again: (300, 900), at 2/3 (200, 600).
  auto& c = add_button(e, inner, "C", {300, 900}, {200, 100});
  // A second canvas root, stretched over its parent's bottom left quarter (0, 540, 960 x 540).
  auto& holder = placed("Holder", nullptr, {0, 540}, {960, 540});
  auto& other = e.create_object("OtherCanvas", &holder);
  other.add_component<engine::Canvas>();
  other.add_component<engine::RectPlacement>().stretch();
  // (480, 270) in it: (480, 810), at 2/3 (320, 540).
  auto& d = add_button(e, other, "D", {480, 270}, {200, 100});
  engine::Button* buttons[] = {&a, &b, &c, &d};
  const std::pair<int, int> at_px[] = {{960, 180}, {800, 270}, {200, 600}, {320, 540}};
  int clicks[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) buttons[i]->add_listener([&clicks, i] { ++clicks[i]; });
  const int rc = run(e, [&](int f) {
    const int i = (f - 3) / 4, phase = (f - 3) % 4;
    if (f >= 3 && i < 4) {
      if (phase == 0) push_mouse(SDL_MOUSEBUTTONDOWN, at_px[i].first, at_px[i].second);
      if (phase == 2) push_mouse(SDL_MOUSEBUTTONUP, at_px[i].first, at_px[i].second);
    }
    return f < 22;
  });
  if (rc == 3) GTEST_SKIP();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(clicks[i], 1) << buttons[i]->object().name();
}

TEST_F(WindowInput, TwoFingersHoldTwoButtonsAndALiftedFingerClicks) {
  auto& canvas = hud_canvas(e);
  // The pedals: brake at the bottom left, gas at the bottom right.
  auto& brake = add_button(e, canvas, "Brake", {200, 900}, {300, 300});
  auto& gas = add_button(e, canvas, "Gas", {1720, 900}, {300, 300});
  int brake_clicks = 0, gas_clicks = 0;
  brake.add_listener([&] { ++brake_clicks; });
  gas.add_listener([&] { ++gas_clicks; });

  bool both_held = false, gas_held_alone = false;
  std::size_t touches_while_held = 0;
  engine::Touch::Phase first_phase = engine::Touch::Phase::Ended;
  const int rc = run(e, [&](int f) {
    auto& in = e.input();
    switch (f) {
      case 3:
        push_finger(SDL_FINGERDOWN, 11, 200.0f / 1920, 900.0f / 1080);
        push_finger(SDL_FINGERDOWN, 12, 1720.0f / 1920, 900.0f / 1080);
        break;
      case 4:
        if (!in.touches().empty()) first_phase = in.touches()[0].phase;
        break;
      case 7:
        both_held = brake.pressed && gas.pressed;
        touches_while_held = in.touches().size();
        push_finger(SDL_FINGERUP, 11, 200.0f / 1920, 900.0f / 1080);
        break;
      case 10:
        gas_held_alone = gas.pressed && !brake.pressed;
        // The gas finger slides off its button before lifting: no click.
        push_finger(SDL_FINGERMOTION, 12, 0.5f, 0.5f);
        break;
      case 12: push_finger(SDL_FINGERUP, 12, 0.5f, 0.5f); break;
      default: break;
    }
    return f < 16;
  });
  if (rc == 3) GTEST_SKIP();
  EXPECT_EQ(first_phase, engine::Touch::Phase::Began);
  EXPECT_TRUE(both_held);
  EXPECT_EQ(touches_while_held, 2u);
  EXPECT_TRUE(gas_held_alone);
  EXPECT_EQ(brake_clicks, 1);
  EXPECT_EQ(gas_clicks, 0);
  EXPECT_FALSE(gas.pressed);
  EXPECT_TRUE(e.input().touches().empty());
}

TEST_F(WindowInput, TextFieldTakesTypingUpToItsLimitAndEndsTheEditWhenLeft) {
  auto& canvas = hud_canvas(e);
  auto& field_obj = e.create_object("InputField", &canvas);
  field_obj.add_component<engine::RectPlacement>().place({0, 0}, {660, 480}, {600, 120});
  auto& field = field_obj.add_component<engine::TextInput>();
  field.character_limit = 8;
  std::vector<std::string> ended;
  field.add_end_edit_listener([&](const std::string& t) { ended.push_back(t); });

  // Each step waits for the state the previous one asked for (a loaded machine may take several
  // frames to deliver events), up to 10 s of frames in all.
  bool focused_while_typing = false;
  int step = 0;
  const int rc = run(e, [&](int f) {
    switch (step) {
      case 0:
        if (f < 3) break;
        push_mouse(SDL_MOUSEBUTTONDOWN, 640, 360);
        step = 1;
        break;
      case 1:
        push_mouse(SDL_MOUSEBUTTONUP, 640, 360);
        step = 2;
        break;
      case 2: {
        if (!field.focused) break;
        // "ÄB1234567X": ten characters, the first two bytes long.
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", "\xC3\x84" "B1234567X");
        SDL_PushEvent(&ev);
        step = 3;
        break;
      }
      case 3:
        if (field.text().empty()) break;
        focused_while_typing = field.focused;
        push_mouse(SDL_MOUSEBUTTONDOWN, 50, 50);
        push_mouse(SDL_MOUSEBUTTONUP, 50, 50);
        step = 4;
        break;
      case 4:
        if (field.focused) break;
        step = 5;
        break;
      default: break;
    }
    return step < 5 && f < 600;
  });
  EXPECT_EQ(step, 5) << "a state the test waited for never came";
  if (rc == 3) GTEST_SKIP();
  EXPECT_TRUE(focused_while_typing);
  EXPECT_EQ(field.text(), "\xC3\x84" "B123456");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], "\xC3\x84" "B123456");
  EXPECT_FALSE(field.focused);
}

// --- without a display ---------------------------------------------------------------------------------

TEST(WindowStartup, NoDisplayReturnsThreeWithOneLine) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_wl = wl ? wl : "";
  setenv("DISPLAY", ":9797", 1);
  unsetenv("WAYLAND_DISPLAY");
  engine::set_log_quiet(true);
  engine::clear_log();
  engine::Engine e;
  bool ran = false;
  const int rc = engine::run_windowed(e, {}, [&](engine::Engine&) { return ran = true, false; });
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  if (wl) setenv("WAYLAND_DISPLAY", saved_wl.c_str(), 1);
  EXPECT_EQ(rc, 3);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(engine::log_contains("No display available: run with --headless", engine::LogLevel::Error));
  std::string error;
  EXPECT_FALSE(engine::take_screenshot("/tmp/never.png", error));
}

}  // namespace
