// The windowed platform under a real display (Xvfb with Mesa's llvmpipe in CI): what is drawn, and
// how mouse and touch events reach the interface through SDL's event queue.
#include <gtest/gtest.h>

#include <SDL.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/platform/log.h"
#include "engine/platform/screenshot.h"
#include "engine/platform/sdl/window_app.h"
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

struct Pixels {
  int w = 0, h = 0;
  unsigned char* data = nullptr;
  ~Pixels() { stbi_image_free(data); }
  Vec3 at(int x, int y) const {
    const unsigned char* p = data + (static_cast<std::size_t>(y) * w + x) * 3;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
};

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

TEST(WindowDrawing, SkyGroundBoxesAndHudLandWhereTheCameraPutsThem) {
  REQUIRE_DISPLAY();
  engine::set_log_quiet(true);
  engine::Engine e;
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

  const std::string path = std::string(DT_BINARY_DIR) + "/window_test_scene.png";
  std::filesystem::remove(path);
  std::string error;
  bool shot = false;
  const int rc = run(e, [&](int f) {
    if (f < 4) return true;
    shot = engine::take_screenshot(path, error);
    return false;
  });
  if (rc == 3) GTEST_SKIP() << "no OpenGL 3.3 display";
  ASSERT_EQ(rc, 0);
  ASSERT_TRUE(shot) << error;
  const auto stats = engine::last_window_stats();

  Pixels img;
  int comp = 0;
  img.data = stbi_load(path.c_str(), &img.w, &img.h, &comp, 3);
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

TEST(WindowDrawing, MeshChangesShowWithoutANewMesh) {
  // Deformation writes the vertices of a mesh already on the GPU: the next frame must show them.
  REQUIRE_DISPLAY();
  engine::set_log_quiet(true);
  engine::Engine e;
  basic_world(e);
  auto mesh = box_mesh({2, 2, 2});
  add_mesh(e, "Car", mesh, engine::Material::make("Body", {0.9f, 0.08f, 0.06f, 1}), {0, 1, 10});
  const std::string path = std::string(DT_BINARY_DIR) + "/window_test_deformed.png";
  std::string error;
  bool shot = false;
  const int rc = run(e, [&](int f) {
    if (f == 3) {
      // Squash the box to the ground: where its centre was is now sky or fog over the road.
      auto v = mesh->vertices;
      for (auto& p : v) p.y = p.y * 0.1f - 0.9f;
      mesh->set_vertices(v);
    }
    if (f < 6) return true;
    shot = engine::take_screenshot(path, error);
    return false;
  });
  if (rc == 3) GTEST_SKIP();
  ASSERT_TRUE(shot) << error;
  Pixels img;
  int comp = 0;
  img.data = stbi_load(path.c_str(), &img.w, &img.h, &comp, 3);
  ASSERT_NE(img.data, nullptr);
  const Vec3 c = img.at(640, 422);
  EXPECT_LT(c.r, 2.0f * c.b) << "the old box is still drawn";
}

// --- interface input through SDL's queue -------------------------------------------------------------

TEST(WindowInput, MouseClicksAButtonOnTheNextFrameAndHoldsItWhileDown) {
  REQUIRE_DISPLAY();
  engine::set_log_quiet(true);
  engine::Engine e;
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

TEST(WindowInput, TwoFingersHoldTwoButtonsAndALiftedFingerClicks) {
  REQUIRE_DISPLAY();
  engine::set_log_quiet(true);
  engine::Engine e;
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

TEST(WindowInput, TextFieldTakesTypingUpToItsLimitAndEndsTheEditWhenLeft) {
  REQUIRE_DISPLAY();
  engine::set_log_quiet(true);
  engine::Engine e;
  auto& canvas = hud_canvas(e);
  auto& field_obj = e.create_object("InputField", &canvas);
  field_obj.add_component<engine::RectPlacement>().place({0, 0}, {660, 480}, {600, 120});
  auto& field = field_obj.add_component<engine::TextInput>();
  field.character_limit = 8;
  std::vector<std::string> ended;
  field.add_end_edit_listener([&](const std::string& t) { ended.push_back(t); });

  bool focused_while_typing = false;
  const int rc = run(e, [&](int f) {
    switch (f) {
      case 3: push_mouse(SDL_MOUSEBUTTONDOWN, 640, 360); break;
      case 4: push_mouse(SDL_MOUSEBUTTONUP, 640, 360); break;
      case 6: {
        // "ÄB1234567X": ten characters, the first two bytes long.
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        ev.text.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", "\xC3\x84" "B1234567X");
        SDL_PushEvent(&ev);
        break;
      }
      case 9:
        focused_while_typing = field.focused;
        push_mouse(SDL_MOUSEBUTTONDOWN, 50, 50);
        push_mouse(SDL_MOUSEBUTTONUP, 50, 50);
        break;
      default: break;
    }
    return f < 13;
  });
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
