/*
 * Builds an activity level from JSON content: shared HUD pieces first, then the objects the
 * entries describe, then the minimap. The order matters, because entry builders find HUD pieces by
 * name and the minimap finds what the entries created. Each entry's "type" picks a builder from a
 * table; the builder checks its fields, creates objects and wires their components together. All
 * of them work on one ActivityLevel, which carries the HUD, the camera, the materials and groups
 * made so far, a trigger count and the file name for error messages.
 */
#include "scenes/activity_level.h"

#include <cmath>
#include <string>
#include <vector>

#include "activities/circuit_race.h"
#include "activities/drift_quest.h"
#include "activities/minimap.h"
#include "activities/race_course.h"
#include "activities/scenery.h"
#include "activities/speed_cameras.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/platform/content.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "scenes/scene_kit.h"

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
using nlohmann::json;
namespace kit = scene_kit;

namespace {

// ---------------------------------------------------------------------------------------------
// Reading entries
// ---------------------------------------------------------------------------------------------

[[noreturn]] void bad(const ActivityLevel& level, const json& entry, const std::string& what) {
  // Uses the best label the entry offers: its name, else type and number, else the type alone, so
  // a race entry numbered 3 without a name is reported as 'race 3'. Callers read the checked value
  // right after a failed test would have come here, so this must not return.
  std::string who = entry.contains("name") && entry["name"].is_string() ? entry["name"].get<std::string>()
                    : entry.contains("number") ? entry.value("type", "?") + " " + entry["number"].dump()
                                               : entry.value("type", "?");
  engine::content_error(level.file, "entry '" + who + "': " + what);
}

// The result refers into `e` and is valid only as long as the entry is. Callers still have to
// check its kind.
const json& field(const ActivityLevel& level, const json& e, const char* key) {
  if (!e.contains(key)) bad(level, e, std::string("needs '") + key + "'");
  return e[key];
}

// `v` is the value tested and may be one element of a list; `e` and `what` serve only the error
// message.
float number(const ActivityLevel& level, const json& e, const json& v, const char* what) {
  if (!v.is_number()) bad(level, e, std::string(what) + " must be a number");
  return v.get<float>();
}

// Both bounds are inclusive. A caller may index the first `lo` elements without a check, but has
// to test the size before reading beyond them, as ground does for the yaw.
std::vector<float> numbers(const ActivityLevel& level, const json& e, const char* key, std::size_t lo, std::size_t hi) {
  const json& v = field(level, e, key);
  if (!v.is_array() || v.size() < lo || v.size() > hi)
    bad(level, e, std::string("'") + key + "' must hold " + std::to_string(lo) + ".." + std::to_string(hi) + " numbers");
  std::vector<float> out;
  for (const json& x : v) out.push_back(number(level, e, x, key));
  return out;
}

std::string text(const ActivityLevel& level, const json& e, const char* key) {
  const json& v = field(level, e, key);
  if (!v.is_string()) bad(level, e, std::string("'") + key + "' must be a text");
  return v.get<std::string>();
}

// The value passes through a float, which is exact for the small ranges used here (the largest is
// 1..99). 2.5 is refused because its floor is 2, while 2.0 is accepted as 2.
int whole(const ActivityLevel& level, const json& e, const char* key, int lo, int hi) {
  const float v = number(level, e, field(level, e, key), key);
  if (v != std::floor(v) || v < static_cast<float>(lo) || v > static_cast<float>(hi))
    bad(level, e, std::string("'") + key + "' must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<int>(v);
}

// A ground point [x, z] or [x, z, yaw]: position and yaw.
struct Spot {
  Vec3 at;
  float yaw = 0;
};
// A third number in the list wins over a separate "yaw" key, and with neither the yaw is 0. Thus
// [10, 20, 90] gives the position (10, 0, 20) and yaw 90; the height is left to the builder.
Spot ground(const ActivityLevel& level, const json& e, const char* key) {
  const std::vector<float> v = numbers(level, e, key, 2, 3);
  return {{v[0], 0, v[1]}, v.size() > 2 ? v[2] : e.value("yaw", 0.0f)};
}

// A name the level has not defined gets a light grey material instead of an error. It is stored
// under that name, so later uses share it.
std::shared_ptr<engine::Material> material(ActivityLevel& level, const std::string& name) {
  auto it = level.materials.find(name);
  if (it != level.materials.end()) return it->second;
  auto m = engine::Material::make(name, {0.8f, 0.8f, 0.8f, 1});
  level.materials[name] = m;
  return m;
}

// `rgba` counts only when the name is new. A file that lists "checkpoint" among its materials
// therefore recolours the race checkpoints built after it, since materials are read before the
// entries.
std::shared_ptr<engine::Material> colour(ActivityLevel& level, const std::string& name, Vec4 rgba) {
  auto it = level.materials.find(name);
  if (it != level.materials.end()) return it->second;
  auto m = engine::Material::make(name, rgba);
  level.materials[name] = m;
  return m;
}

// Made on first use and found by name after that, so entries sharing a group name end up under one
// parent. The map holds plain pointers: a group must not be destroyed while the level is being
// built.
engine::SceneObject& group(ActivityLevel& level, const std::string& name) {
  auto it = level.groups.find(name);
  if (it != level.groups.end()) return *it->second;
  engine::SceneObject& g = engine::create_object(name);
  level.groups[name] = &g;
  return g;
}

// ---------------------------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------------------------

engine::SceneObject& placed(const std::string& name, engine::SceneObject* parent, Vec3 at, float yaw,
                            const std::string& tag = "") {
  engine::SceneObject& o = engine::create_object(name, parent);
  o.node().set_position(at);
  o.node().set_euler_angles({0, yaw, 0});
  if (!tag.empty()) o.set_tag(tag);
  return o;
}

// The centre is raised by half the height so that the box stands on the object's origin: a height
// of 6 covers 0 to 6 m, not -3 to 3. The count in `level.triggers` is kept here, so a trigger made
// any other way has to add itself.
engine::BoxCollider& trigger_box(ActivityLevel& level, engine::SceneObject& o, Vec3 size) {
  auto& c = o.add_component<engine::BoxCollider>(size);
  c.set_center({0, size.y * 0.5f, 0});
  c.set_trigger(true);
  ++level.triggers;
  return c;
}

// A box in the object's own frame (the object carries position and yaw; the box no scale of it).
engine::SceneObject& part(const std::string& name, engine::SceneObject& parent, Vec3 local, Vec3 size,
                          std::shared_ptr<engine::Material> m, bool solid = false) {
  engine::SceneObject& b = kit::box(name, &parent, {0, 0, 0}, size, std::move(m));
  // The local pose is set after creation and replaces the one kit::box was given, so the piece
  // follows its parent's position and yaw.
  b.node().set_local_position(local);
  b.node().set_local_rotation(engine::Quat{1, 0, 0, 0});
  // The collider is a unit cube because the node's scale already carries the box's size; passing
  // `size` here would apply it twice.
  if (solid) b.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  return b;
}

void words(const std::string& name, engine::SceneObject& parent, Vec3 local, float yaw, const std::string& t,
           float size, Vec4 c = {1, 1, 1, 1}) {
  engine::SceneObject& o = engine::create_object(name, &parent);
  o.node().set_local_position(local);
  o.node().set_local_euler_angles({0, yaw, 0});
  auto& tx = o.add_component<engine::Text3D>();
  tx.text = t;
  tx.color = c;
  tx.character_size = size;
}

// A camera that draws over the follow camera while it is active.
engine::SceneObject& flyby_camera(const std::string& name, const std::vector<float>& v, bool tagged) {
  // `v` holds the camera's position in its first three numbers and the point it looks at in the
  // last three. Nothing is checked here: the callers pass lists that three_cams has found to be
  // six long.
  engine::SceneObject& o = engine::create_object(name);
  if (tagged) o.set_tag(name);
  o.node().set_position({v[0], v[1], v[2]});
  o.node().look_at({v[3], v[4], v[5]});
  auto& cam = o.add_component<engine::Camera>();
  cam.depth = 10;
  cam.far_clip = 2500;
  return o;
}

// Guarantees exactly three lists of six numbers, which lets the callers index cameras 0 to 2 and
// flyby_camera read its six values without tests of their own.
std::vector<std::vector<float>> three_cams(const ActivityLevel& level, const json& e) {
  const json& cams = field(level, e, "cams");
  if (!cams.is_array() || cams.size() != 3) bad(level, e, "'cams' must hold three cameras");
  std::vector<std::vector<float>> out;
  for (const json& c : cams) {
    if (!c.is_array() || c.size() != 6) bad(level, e, "each camera is [x, y, z, target x, y, z]");
    std::vector<float> v;
    for (const json& x : c) v.push_back(number(level, e, x, "a camera coordinate"));
    out.push_back(v);
  }
  return out;
}

// An arch across the road: two posts and a banner, in `m`.
void arch(engine::SceneObject& o, float width, std::shared_ptr<engine::Material> m, float height = 6) {
  // For a width of 30 and height of 6 the posts stand at x = -15 and 15, and the banner is centred
  // at 5.5, so its top is level with theirs at 6. The pieces are not solid, so a car does not
  // collide with them.
  part("PostL", o, {-width * 0.5f, height * 0.5f, 0}, {0.5f, height, 0.5f}, m);
  part("PostR", o, {width * 0.5f, height * 0.5f, 0}, {0.5f, height, 0.5f}, m);
  part("Banner", o, {0, height - 0.5f, 0}, {width, 1.0f, 0.3f}, m);
}

// ---------------------------------------------------------------------------------------------
// HUD pieces
// ---------------------------------------------------------------------------------------------

engine::SceneObject& hud_text(ActivityLevel& level, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                              const std::string& t, float font, Vec4 c, bool tagged) {
  engine::TextLabel& l = kit::label(name, *level.hud, anchor, offset, size, t, font);
  l.color = c;
  l.bold = true;
  if (tagged) l.object().set_tag(name);
  return l.object();
}

engine::SceneObject& flash(ActivityLevel& level, const std::string& name, bool tagged) {
  engine::SceneObject& f = kit::panel(name, *level.hud, {0.5f, 0.5f}, {0, 0}, {0, 0}, {1, 1, 1, 0.85f});
  // The panel is created with zero size because its extent comes from stretching it over the HUD.
  f.get_component<engine::RectPlacement>()->stretch();
  if (tagged) f.set_tag(name);
  return f;
}

// A panel with a title and a body text; returns the panel.
engine::SceneObject& info_panel(ActivityLevel& level, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                                const std::string& title, const std::string& body) {
  engine::SceneObject& p = kit::panel(name, *level.hud, anchor, offset, size, kit::kPanel);
  kit::label(name + "Title", p, {0.5f, 0}, {0, 16}, {size.x - 40, 64}, title, 46).bold = true;
  if (!body.empty()) {
    // The body starts 90 below the top and is 210 shorter than the panel, which leaves 120 at the
    // bottom for buttons. In a panel 460 high it is 250 high and ends at 340.
    auto& b = kit::label(name + "Body", p, {0.5f, 0}, {0, 90}, {size.x - 60, size.y - 210}, body, 28);
    b.color = {0.85f, 0.87f, 0.9f, 1};
  }
  return p;
}

void close_button(engine::SceneObject& panel, Vec2 size) {
  // The listener holds a reference that it tests, so a press does nothing once the panel is gone.
  // The panel is only hidden, never destroyed, and can be shown again.
  engine::Ref<engine::SceneObject> p(panel);
  kit::button("Close" + panel.name(), panel, {1, 0}, {-16, 16}, {70, 70}, "X", kit::kNeutral,
              [p] {
                if (p) p->set_active(false);
              },
              34);
  (void)size;
}

// Inactive objects are included, which the builders need: FlashScreen, Textplus100 and CircuitText
// are already switched off when they are looked up. Where several objects share the name, the
// first found is returned.
engine::SceneObject* find_named(const std::string& name) {
  auto all = engine::Engine::current().find_all(name, true);
  return all.empty() ? nullptr : all.front();
}

template <class T>
T* component_of(const std::string& name) {
  engine::SceneObject* o = find_named(name);
  return o ? o->get_component<T>() : nullptr;
}

// The parts every activity shares, on the HUD, all active at load (the look-ups by tag find only
// active objects; the car's set-up and the components hide them).
void shared_hud(ActivityLevel& level) {
  const Vec4 white{1, 1, 1, 1}, gold = kit::kAccent;
  hud_text(level, "timeleft", {0.5f, 0}, {0, 30}, {700, 80}, "", 56, white, true);
  hud_text(level, "StartCounter", {0.5f, 0.5f}, {0, -120}, {900, 260}, "", 200, gold, true);
  hud_text(level, "CameraSpeedText", {0.5f, 0.5f}, {0, 120}, {800, 120}, "", 90, gold, true);
  hud_text(level, "Notenoughspdtext", {0.5f, 0.5f}, {0, 120}, {1000, 100}, "TOO SLOW - NO REWARD", 64,
           {1, 0.4f, 0.3f, 1}, true);
  hud_text(level, "AddCoinsText", {0.5f, 0.5f}, {0, 220}, {700, 90}, "COIN +300 $", 64, gold, true);
  // The pieces without a tag can start switched off, because the builders reach them by name and
  // hand the components a direct reference.
  hud_text(level, "Textplus100", {0.5f, 0.5f}, {0, 220}, {700, 90}, "JUMP +100 $", 64, gold, false)
      .set_active(false);
  hud_text(level, "Textplus1000", {0.5f, 0}, {0, 200}, {700, 90}, "+1000 $", 72, gold, false).set_active(false);
  flash(level, "FlashScreenWhite", true);
  flash(level, "FlashScreen", false).set_active(false);
  // The speed-limit signs, top left under the pause control: the car's GPSTriggers switch them.
  const char* signs[][2] = {{"Speed50", "50"}, {"Speed70", "70"}, {"Speed80", "80"}, {"NoSpeedLimit", "--"}};
  for (auto& s : signs) {
    auto& plate = kit::panel(std::string("Sign") + s[0], *level.hud, {0, 0}, {40, 140}, {130, 130},
                             {0.95f, 0.95f, 0.95f, 0.95f});
    plate.get_component<engine::Image>()->corner_radius = 65;
    auto& t = kit::label(std::string("Sign") + s[0] + "Text", plate, {0.5f, 0.5f}, {0, 0}, {110, 110}, s[1], 54);
    t.bold = true;
    t.color = std::string(s[0]) == "NoSpeedLimit" ? Vec4{0.2f, 0.2f, 0.2f, 1} : Vec4{0.1f, 0.1f, 0.1f, 1};
    // Only the "--" sign shows at load; the three numbered ones start hidden.
    plate.set_active(std::string(s[0]) == "NoSpeedLimit");
  }
  // The circuit's countdown text and clock.
  hud_text(level, "CircuitText", {0.5f, 0.5f}, {0, -120}, {900, 260}, "", 200, gold, false).set_active(false);
  auto& clock = kit::panel("CircuitRace1TimerText", *level.hud, {0.5f, 0}, {0, 120}, {300, 90}, kit::kPanel);
  kit::label("SecondsLeftCircuitRace1", clock, {0.5f, 0.5f}, {0, 0}, {280, 80}, "", 56).bold = true;
  clock.set_active(false);
  // The timer sits on the HUD object, where build_circuit looks for it to set the time limit, and
  // not on the clock, which is inactive at this point.
  auto& timer = level.hud->add_component<Timer>();
  timer.SecondsLeftCircuitRace1 = clock.find_child("SecondsLeftCircuitRace1")->get_component<engine::TextLabel>();
  timer.set_enabled(false);  // the race's start switches it on
}

// ---------------------------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------------------------

void build_box(const json& e, ActivityLevel& level) {
  const std::vector<float> p = numbers(level, e, "pos", 3, 3);
  const std::vector<float> s = numbers(level, e, "size", 3, 3);
  engine::SceneObject* parent = e.contains("group") ? &group(level, text(level, e, "group")) : nullptr;
  auto& b = kit::box(text(level, e, "name"), parent, {p[0], p[1], p[2]}, {s[0], s[1], s[2]},
                     material(level, text(level, e, "material")));
  // If only one of the two angles is given, the other counts as 0. With neither, the box keeps the
  // rotation kit::box gave it.
  if (e.contains("yaw") || e.contains("pitch"))
    b.node().set_euler_angles({e.value("pitch", 0.0f), e.value("yaw", 0.0f), 0});
  if (e.value("solid", false)) b.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
}

// Builds one race: icon, start point, cameras, the chain of checkpoints, the resets and three
// panels. The number is part of the names and tags, so each race entry needs its own; with
// duplicates a look-up by name would return only the first.
void build_race(const json& e, ActivityLevel& level) {
  const int n = whole(level, e, "number", 1, 5);
  const std::string N = std::to_string(n);
  const float width = e.value("width", 30.0f);
  auto race_colour = colour(level, "race marker", {0.98f, 0.45f, 0.08f, 1});
  auto check_colour = colour(level, "checkpoint", {0.15f, 0.75f, 0.95f, 1});
  auto finish_colour = colour(level, "finish", {0.95f, 0.95f, 0.95f, 1});

  // The icon: a tall beacon with the race's name, itself the offer trigger.
  const Spot icon = ground(level, e, "icon");
  // The yaw is fixed at 0, so a third number in "icon" has no effect.
  auto& ic = placed("Race" + N + "Icon", nullptr, icon.at, 0, "Race" + N + "Icon");
  trigger_box(level, ic, {10, 6, 10});
  part("Beacon", ic, {0, 4, 0}, {1.2f, 8, 1.2f}, race_colour);
  part("Base", ic, {0, 0.05f, 0}, {9, 0.1f, 9}, race_colour);
  words("Label", ic, {0, 9, 0}, 180, "RACE " + N, 1.6f);

  // The start point and the three cameras.
  const Spot start = ground(level, e, "start");
  placed("Race" + N + "Start", nullptr, start.at + Vec3{0, 0.6f, 0}, start.yaw, "Race" + N + "Start");
  const auto cams = three_cams(level, e);
  // These cameras are tagged and left active, unlike those of the scenery and the circuit, which
  // are handed over by reference and switched off at once.
  for (int k = 0; k < 3; ++k) flyby_camera("Cam" + std::to_string(k + 1) + "Race" + N, cams[static_cast<std::size_t>(k)], true);

  // The course under its root: links in order, the finish last, the resets listing them all.
  auto& root = placed("Race" + N + "Triggers", nullptr, {0, 0, 0}, 0, "Race" + N + "Triggers");
  const Spot fin = ground(level, e, "finish");
  auto& finish = placed("FinishRace" + N, &root, fin.at, fin.yaw, "FinishRace" + N);
  trigger_box(level, finish, {width, 8, 4});
  arch(finish, width, finish_colour, 7);
  words("FinishText", finish, {0, 6.5f, -0.2f}, 180, "FINISH", 1.2f, {0.1f, 0.1f, 0.1f, 1});
  const json& links = field(level, e, "links");
  // The finish joins the chain below, so 109 links make 110 entries, the most a "110" reset is
  // given. An "11" reset has room for 10 links and the finish.
  if (!links.is_array() || links.empty() || links.size() > 109) bad(level, e, "'links' must hold 1..109 links");
  std::vector<engine::SceneObject*> chain;
  for (std::size_t k = 0; k < links.size(); ++k) {
    const json& l = links[k];
    if (!l.is_array() || l.size() != 3) bad(level, e, "each link is [x, z, yaw]");
    const std::string name = "Race" + N + "Check" + std::to_string(k + 1);
    auto& link = placed(name, &root, {l[0].get<float>(), 0, l[1].get<float>()}, l[2].get<float>());
    trigger_box(level, link, {width, 8, 4});
    arch(link, width, check_colour);
    words("Number", link, {0, 6.8f, -0.2f}, 180, std::to_string(k + 1), 1.0f);
    link.add_component<Race1CheckPoints>().check = true;
    chain.push_back(&link);
  }
  // A second pass, because each link points to the one after it, which must exist first. With
  // three links, 1 leads to 2, 2 to 3 and 3 to the finish. Only the first link starts active.
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k]->get_component<Race1CheckPoints>()->Next = k + 1 < chain.size() ? chain[k + 1] : &finish;
    chain[k]->set_active(k == 0);
  }
  finish.set_active(false);
  // Added after the loop above, which expects a Race1CheckPoints on each element, and the finish
  // has none. The resets do need it, as their last entry.
  chain.push_back(&finish);
  for (const json& r : field(level, e, "resets")) {
    const std::string kind = r.is_string() ? r.get<std::string>() : "";
    if (kind == "11") {
      if (chain.size() > 11) bad(level, e, "an 11-link reset cannot hold " + std::to_string(chain.size()) + " links");
      auto& reset = root.add_component<ResetCheckpoints>();
      // Check counts from 1 while the chain counts from 0: the first link goes to Check(1), and
      // with 10 links the finish goes to Check(11).
      for (std::size_t k = 0; k < chain.size(); ++k) reset.Check(k + 1) = chain[k];
    } else if (kind == "110") {
      auto& reset = root.add_component<ResetCheckpoints4>();
      for (std::size_t k = 0; k < chain.size(); ++k) reset.Check(k + 1) = chain[k];
    } else {
      bad(level, e, "'resets' holds \"11\" or \"110\"");
    }
  }

  // The panels: the offer (with the accept control and the best time), finished, failed.
  const std::string title = e.value("title", "RACE " + N);
  // Read once while building, so the offer and the finished panel quote the same amount. Their
  // texts are fixed from here on and would not follow a later change.
  const int reward = CashChange("Race" + N + "Cash");
  auto& offer = info_panel(level, "Race" + N + "Panel", {0.5f, 0.5f}, {0, -60}, {900, 520}, "RACE " + N + ": " + title,
                           e.value("description", ""));
  // The offer, finished and failed panels are tagged and left active, since a look-up by tag would
  // miss a hidden one.
  offer.set_tag("Race" + N + "Panel");
  kit::label("Race" + N + "Reward", offer, {0, 1}, {40, -190}, {420, 60},
             "Reward " + Money::FormatCash(reward), 34).color = kit::kAccent;
  kit::label("Race" + N + "Best", offer, {1, 1}, {-40, -190}, {420, 60}, "Best: --", 34);
  auto& accept = kit::button("Race" + N + "Accept", offer, {0.5f, 1}, {0, -30}, {420, 110}, "START", kit::kGo, nullptr, 44);
  accept.object().set_tag("Race" + N + "Accept");

  auto& done = info_panel(level, "Race" + N + "Finished", {0.5f, 0.5f}, {0, -40}, {860, 440}, "RACE " + N + " COMPLETE",
                          "You earned " + Money::FormatCash(reward) + ".");
  done.set_tag("Race" + N + "Finished");
  close_button(done, {860, 440});
  {
    // The listener copies a reference and the number instead of capturing `level`, which may be
    // gone by the time the button is pressed.
    engine::Ref<engine::SceneObject> hud(*level.hud);
    auto& dbl = kit::button("Race" + N + "Double", done, {0.5f, 1}, {0, -30}, {560, 110},
                            "WATCH VIDEO: DOUBLE IT", kit::kBlue, [hud, n] {
                              Money* m = hud ? hud->get_component<Money>() : nullptr;
                              // Race 4 breaks the naming pattern: number 2 invokes "Race2Mission",
                              // but 4 invokes "RewardRace4". The method is named by text, so the
                              // compiler does not notice a mismatch after a rename.
                              if (m) m->Invoke(n == 4 ? "RewardRace4" : "Race" + std::to_string(n) + "Mission");
                            }, 36);
    dbl.object().set_tag("Race" + N + "Double");
  }
  auto& failed = info_panel(level, "Race" + N + "Failed", {0.5f, 0.5f}, {0, -40}, {860, 360}, "TIME'S UP",
                            "Race " + N + " not finished. Drive into its icon to try again.");
  failed.set_tag("Race" + N + "Failed");
  close_button(failed, {860, 360});
}

void build_speed_trigger(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  const std::string tag = text(level, e, "tag");
  const float width = e.value("width", 16.0f);
  auto& o = placed(text(level, e, "name"), nullptr, s.at, s.yaw, tag);
  trigger_box(level, o, {width, 6, 3});
  arch(o, width, colour(level, "gantry", {0.35f, 0.38f, 0.42f, 1}), 6.5f);
  // Drops the first five characters of the tag, so "Speed80" is shown as "80 km/h". The tag must
  // have at least five, because substr throws std::out_of_range when it starts beyond the end.
  words("Limit", o, {0, 6.0f, -0.2f}, 180, tag.substr(5) + " km/h", 0.8f, {1, 0.85f, 0.2f, 1});
}

void build_speed_camera(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  const float width = e.value("width", 18.0f);
  auto& o = placed(text(level, e, "name"), nullptr, s.at, s.yaw);
  trigger_box(level, o, {width, 6, 3});
  auto& cam = o.add_component<SpeedCameras>();
  cam.CanvasVKT = *level.hud;
  // The HUD pieces are looked up by name and exist already, because shared_hud runs before any
  // entry is read. The name here must match the one given there, including "Notenoughspdtext",
  // which differs from the field's spelling.
  cam.FlashScreenWhite = find_named("FlashScreenWhite");
  cam.CameraSpeedText = find_named("CameraSpeedText");
  cam.Notenoughspeedtext = find_named("Notenoughspdtext");
  std::string shown;
  for (const json& f : field(level, e, "flags")) {
    const std::string flag = f.is_string() ? f.get<std::string>() : "";
    if (flag == "speed80") cam.speed80 = true;
    else if (flag == "speed120") cam.speed120 = true;
    else if (flag == "speed140") cam.speed140 = true;
    else if (flag == "speed200") cam.speed200 = true;
    else bad(level, e, "flags are speed80, speed120, speed140, speed200");
    // Flags add up, and the sign lists them in file order: "speed80" and "speed120" give "CAMERA
    // 80 120". The test above has let through only known flags, so cutting off "speed" leaves the
    // number.
    shown += (shown.empty() ? "" : " ") + flag.substr(5);
  }
  // A pole by the road with the camera box on it.
  auto grey = colour(level, "camera pole", {0.25f, 0.27f, 0.3f, 1});
  // The pole stands 1 m outside the trigger's edge: for the default width of 18 that is x = 10.
  // Neither the pole nor the box on it is solid.
  part("Pole", o, {width * 0.5f + 1, 2.5f, 0}, {0.3f, 5, 0.3f}, grey);
  part("Box", o, {width * 0.5f + 1, 5.2f, 0}, {0.8f, 0.7f, 1.2f}, colour(level, "camera box", {0.95f, 0.8f, 0.1f, 1}));
  words("Bands", o, {width * 0.5f + 1, 6.2f, 0}, 180, "CAMERA " + shown, 0.5f);
}

void build_zone(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  const std::string tag = text(level, e, "tag");
  // Besides catching typing errors, this test makes the sign's text reliable: "SpeedLimit" is ten
  // characters long, so substr(10) turns "SpeedLimit50" into "50".
  if (tag != "SpeedLimit50" && tag != "SpeedLimit70" && tag != "SpeedLimit80" && tag != "NoSpeedLimit")
    bad(level, e, "the tag of a zone is SpeedLimit50, SpeedLimit70, SpeedLimit80 or NoSpeedLimit");
  const float width = e.value("width", 16.0f);
  auto& o = placed(text(level, e, "name"), nullptr, s.at, s.yaw, tag);
  trigger_box(level, o, {width, 6, 2});
  part("Post", o, {width * 0.5f + 1.5f, 1.3f, 0}, {0.15f, 2.6f, 0.15f}, colour(level, "sign post", {0.6f, 0.6f, 0.6f, 1}));
  // The white and the red plate need different material names. Under one name, colour would return
  // the first one made and ignore the second's colour.
  part("Plate", o, {width * 0.5f + 1.5f, 2.9f, 0}, {1.2f, 1.2f, 0.08f},
       colour(level, tag == "NoSpeedLimit" ? "sign plate end" : "sign plate", tag == "NoSpeedLimit"
                                                                         ? Vec4{0.95f, 0.95f, 0.95f, 1}
                                                                         : Vec4{0.85f, 0.1f, 0.1f, 1}));
  words("Value", o, {width * 0.5f + 1.5f, 2.7f, -0.06f}, 180, tag == "NoSpeedLimit" ? "END" : tag.substr(10), 0.5f,
        {0.05f, 0.05f, 0.05f, 1});
}

void build_coin(const json& e, ActivityLevel& level) {
  const int n = whole(level, e, "number", 1, 30);
  const std::vector<float> p = numbers(level, e, "pos", 3, 3);
  const std::string name = "coin" + std::to_string(n);
  // The coin's name doubles as its tag, so number 7 is "coin7" in both. Unlike ground points,
  // "pos" has a height here, and the coin may hang above the road.
  auto& o = placed(name, &group(level, "Coins"), {p[0], p[1], p[2]}, 0, name);
  auto& c = o.add_component<engine::SphereCollider>(1.8f);
  c.set_trigger(true);
  // Counted by hand, because a sphere does not go through trigger_box.
  ++level.triggers;
  auto& disc = kit::disc("CoinDisc", &o, {0, 0, 0}, 0.8f, 0.15f, colour(level, "coin gold", {1.0f, 0.8f, 0.1f, 1}));
  disc.node().set_local_position({0, 0, 0});
  disc.node().set_local_euler_angles({90, 0, 0});
}

void build_scenery(const json& e, ActivityLevel& level) {
  const std::string spot = text(level, e, "spot");
  const bool bud = spot == "Budapest";
  if (!bud && spot != "Wien") bad(level, e, "'spot' is Budapest or Wien");
  const std::string shortname = bud ? "Bud" : "Wien";
  const Spot offer = ground(level, e, "offer");
  const Spot view = ground(level, e, "viewpoint");
  auto& holder = placed(spot + "Scenery", nullptr, view.at, 0);
  // Both branches are cast to the base class so that the conditional has a single type. From here
  // the common fields are filled the same way for either spot.
  SceneryShow* show = bud ? static_cast<SceneryShow*>(&holder.add_component<BudapestScenery>())
                          : static_cast<SceneryShow*>(&holder.add_component<WienScenery>());
  show->CanvasVKT = *level.hud;
  show->CameraVKT = level.camera;
  show->FlashScreen = find_named("FlashScreen");
  show->Textplus1000 = find_named("Textplus1000");
  show->Viewpoint = &placed(bud ? "TransformBudScenery" : "TransformWienScenery", nullptr, view.at + Vec3{0, 0.6f, 0},
                            view.yaw);
  const auto cams = three_cams(level, e);
  for (int k = 0; k < 3; ++k) {
    auto& c = flyby_camera("Cam" + std::to_string(k + 1) + spot + "Scenery", cams[static_cast<std::size_t>(k)], false);
    // Switched off at once, because an active one would draw over the follow camera.
    c.set_active(false);
    show->Cams[static_cast<std::size_t>(k)] = c;
  }
  // The caption is a HUD text of its own per spot, created here and hidden until needed, while the
  // flash and the reward text are shared pieces found by name.
  show->Caption = &hud_text(level, bud ? "BudapestSquareText" : "WienSchonbrunnText", {0.5f, 1}, {0, -80},
                            {1200, 110}, text(level, e, "caption"), 80, {1, 1, 1, 1}, false);
  show->Caption->set_active(false);

  // The offer: a trigger on the square's edge, its panel, the reward marker floating over it.
  auto& trig = placed(bud ? "ViewSceneryBudapest" : "ViewSceneryWien", nullptr, offer.at, offer.yaw,
                      bud ? "BudapestScenery" : "");
  trigger_box(level, trig, {14, 6, 14});
  part("Pad", trig, {0, 0.05f, 0}, {12, 0.1f, 12}, colour(level, "scenery pad", {0.3f, 0.7f, 0.95f, 1}));
  auto& marker = engine::create_object(spot + "SceneryRewardText", &trig);
  marker.node().set_local_position({0, 5, 0});
  auto& mt = marker.add_component<engine::Text3D>();
  mt.text = "VIEW +1000 $";
  mt.color = kit::kAccent;
  mt.character_size = 1.2f;
  show->RewardText = marker;
  auto& panel = info_panel(level, shortname + "SceneryPanel", {0.5f, 0.5f}, {0, -60}, {860, 420},
                           bud ? "HEROES' SQUARE" : "SCHONBRUNN PALACE",
                           "A fly-by of the sight. The first view pays 1,000 $.");
  if (bud) panel.set_tag("BudapestSceneryPanel");
  // The two components have differently named methods, so each listener captures a reference to
  // its concrete type. Wrapping both in std::function gives the conditional one common type, which
  // two separate lambdas lack.
  kit::button(spot + "SceneryShow", panel, {0.5f, 1}, {0, -30}, {420, 110}, "VIEW", kit::kGo,
              bud ? std::function<void()>([r = engine::Ref<BudapestScenery>(*static_cast<BudapestScenery*>(show))] {
                if (r) r->BudapestSceneryShow();
              })
                  : std::function<void()>([r = engine::Ref<WienScenery>(*static_cast<WienScenery*>(show))] {
                      if (r) r->WienSceneryShow();
                    }),
              44);
  show->Panel = panel;
  // Each spot has its own trigger component, but both receive the same panel that the show itself
  // refers to, so the two work on one object.
  if (bud)
    trig.add_component<ViewSceneryBudapest>().Panel = panel;
  else
    trig.add_component<ViewSceneryWien>().Panel = panel;
  if (!bud) panel.set_active(false);  // Budapest's: the car's Triggers finds it by tag, then hides it
}

void build_jump(const json& e, ActivityLevel& level) {
  const int n = whole(level, e, "number", 1, 99);
  const Spot s = ground(level, e, "pos");
  auto& root = placed("Ramp" + std::to_string(n), &group(level, "Jumps"), s.at, s.yaw);
  // A 14-m ramp rising 2.5 m (about 10 degrees), its lip at the far end.
  auto ramp_m = colour(level, "ramp", {0.85f, 0.75f, 0.2f, 1});
  auto& ramp = kit::box("RampDeck", &root, {0, 0, 0}, {7, 0.4f, 14.2f}, ramp_m);
  // Tilting 14.2 m by 10.1 degrees gives a rise of about 2.5 m, half of it on either side of the
  // centre at 1.1 m. The low end therefore sinks slightly into the ground, leaving the deck's
  // upper face only about 5 cm above it at the foot.
  ramp.node().set_local_position({0, 1.1f, 0});
  ramp.node().set_local_euler_angles({-10.1f, 0, 0});
  ramp.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  auto& trig = engine::create_object("Jump" + std::to_string(n), &root);
  // The tilted deck ends about 7 m from the ramp's centre (7.1 x cos 10.1 degrees). The trigger is
  // 4 m deep around z = 9 and so covers 7 to 11 m, starting where the deck stops. Moving or
  // lengthening the ramp means moving this too.
  trig.node().set_local_position({0, 0, 9});
  trigger_box(level, trig, {8, 8, 4});
  auto& j = trig.add_component<Jumps>();
  j.CanvasVKT = *level.hud;
  j.Textplus100 = find_named("Textplus100");
}

void build_info(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  auto& o = placed(e.value("name", "InfoPoint"), nullptr, s.at, s.yaw);
  trigger_box(level, o, {8, 6, 8});
  part("Kiosk", o, {0, 1.5f, 0}, {1.2f, 3, 1.2f}, colour(level, "info blue", {0.1f, 0.35f, 0.85f, 1}));
  words("I", o, {0, 3.8f, 0}, 180, "i  INFO", 1.2f);
  auto& info = o.add_component<Info>();
  const json& panels = field(level, e, "panels");
  // The loop below reads five pairs and fills InfoPanel[0] to InfoPanel[4], so any other count is
  // refused before anything is indexed.
  if (!panels.is_array() || panels.size() != 5) bad(level, e, "'panels' must hold five [title, text] pairs");
  for (std::size_t k = 0; k < 5; ++k) {
    const json& p = panels[k];
    if (!p.is_array() || p.size() != 2 || !p[0].is_string() || !p[1].is_string())
      bad(level, e, "each panel is [title, text]");
    auto& panel = info_panel(level, "InfoPanel" + std::to_string(k + 1), {0.5f, 0.5f}, {0, -40}, {1000, 460},
                             p[0].get<std::string>(), p[1].get<std::string>());
    close_button(panel, {1000, 460});
    // Can be hidden right away, since Info keeps a direct reference to each panel and needs no
    // look-up by tag.
    panel.set_active(false);
    info.InfoPanel[k] = panel;
  }
}

void build_drift_icon(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  auto& o = placed("DriftIcon", nullptr, s.at, 0, "DriftIcon");
  trigger_box(level, o, {10, 6, 10});
  // The sphere in build_drift_marker uses the same material name. Whichever entry is built first
  // creates the material, so a new colour has to be set in both places.
  auto m = colour(level, "drift marker", {0.75f, 0.2f, 0.9f, 1});
  part("Beacon", o, {0, 4, 0}, {1.2f, 8, 1.2f}, m);
  part("Base", o, {0, 0.05f, 0}, {9, 0.1f, 9}, m);
  words("Label", o, {0, 9, 0}, 180, "DRIFT", 1.6f);
  auto& panel = info_panel(level, "DriftPanel", {0.5f, 0.5f}, {0, -60}, {860, 440}, "DRIFT QUEST",
                           "Two minutes in which every moment of sliding pays.");
  // Tagged and left active so that it can be found by tag. The START button below likewise gets a
  // tag but no action here.
  panel.set_tag("DriftPanel");
  kit::button("driftaccept", panel, {0.5f, 1}, {0, -30}, {420, 110}, "START", kit::kGo, nullptr, 44)
      .object()
      .set_tag("driftaccept");
}

void build_drift_marker(const json& e, ActivityLevel& level) {
  const Spot s = ground(level, e, "pos");
  auto& o = kit::box(e.value("name", "DriftQuestMarker"), nullptr, s.at + Vec3{0, 0.05f, 0}, {8, 0.1f, 8},
                     colour(level, "drift marker pad", {0.5f, 0.15f, 0.7f, 1}));
  auto& trig = o.add_component<engine::BoxCollider>(Vec3{1, 60, 1});  // 8 x 6 x 8 m with the pad's scale
  // The centre is scaled with the pad as well: 30 x 0.1 raises it 3 m, half the trigger's height,
  // so the box stands on the pad instead of reaching below the ground.
  trig.set_center({0, 30, 0});
  trig.set_trigger(true);
  ++level.triggers;
  auto& q = o.add_component<DriftQuest>();
  q.timeleft = e.value("limit_s", 120.0f);
  // Has no parent, because a child of the pad would take on its 8 x 0.1 x 8 scale and be
  // flattened.
  auto& sphere = kit::disc("Sphere", nullptr, s.at + Vec3{0, 3, 0}, 1.5f, 1.5f, colour(level, "drift marker", {0.75f, 0.2f, 0.9f, 1}));
  q.Sphere = sphere;
  auto& panel = info_panel(level, "DriftMarkerPanel", {0.5f, 0.5f}, {0, -60}, {900, 460}, "DRIFT QUEST",
                           "Two minutes of paid drifting on the marker's own clock.");
  engine::Ref<DriftQuest> qr(q);
  kit::button("DriftMarkerAccept", panel, {0, 1}, {40, -30}, {380, 110}, "START", kit::kGo, [qr] {
    if (qr) qr->AcceptQuest();
  }, 40);
  // Created without an action, because the listener needs the AcceptQuests component, which is
  // added to the button's own object only after the button exists. The panel's other button calls
  // DriftQuest directly.
  auto& aq_obj = kit::button("AcceptQuests", panel, {1, 1}, {-40, -30}, {380, 110}, "ON CAR CLOCK", kit::kBlue, nullptr, 34)
                     .object();
  auto& aq = aq_obj.add_component<AcceptQuests>();
  engine::Ref<AcceptQuests> ar(aq);
  aq_obj.get_component<engine::Button>()->add_listener([ar] {
    if (ar) ar->TaskOnClick();
  });
  panel.set_active(false);
  q.DriftQuestPanel = panel;
  auto& back = kit::panel("DriftMarkerClockBack", *level.hud, {0.5f, 0}, {0, 120}, {420, 80}, kit::kPanel);
  q.timertext = kit::label("DriftMarkerClock", back, {0.5f, 0.5f}, {0, 0}, {400, 70}, "", 44);
  // Hiding the background panel hides the clock's label with it, as the label is its child.
  back.set_active(false);
  q.TimeLeftImage = back;
}

void build_circuit(const json& e, ActivityLevel& level) {
  auto& qo = engine::create_object("QuestCircuitRace1");
  auto& q = qo.add_component<QuestCircuitRace1>();
  q.CanvasVKT = *level.hud;
  q.CameraVKT = level.camera;
  q.FlashScreen = find_named("FlashScreen");
  q.CircuitText = find_named("CircuitText");
  q.CircuitRace1TimerText = find_named("CircuitRace1TimerText");
  // The limit goes to the one timer on the HUD, so with two circuit entries the later one's limit
  // would hold for both.
  if (Timer* t = level.hud->get_component<Timer>()) t->CircuitRace1Timer = e.value("limit_s", 60.0f);
  const Spot start = ground(level, e, "start");
  q.TransformCircuitRace1 = &placed("TransformCircuitRace1", nullptr, start.at + Vec3{0, 0.6f, 0}, start.yaw);
  const auto cams = three_cams(level, e);
  // Pointers to the three separate camera fields, so that one loop can create the cameras and
  // assign each to its own field.
  engine::Ref<engine::SceneObject>* slots[] = {&q.Cam1CircuitRace1, &q.Cam2CircuitRace1, &q.Cam3CircuitRace1};
  for (int k = 0; k < 3; ++k) {
    auto& c = flyby_camera("Cam" + std::to_string(k + 1) + "CircuitRace1", cams[static_cast<std::size_t>(k)], false);
    c.set_active(false);
    *slots[k] = c;
  }
  // The offer.
  const Spot offer = ground(level, e, "offer");
  auto& trig = placed("CircuitRace1", nullptr, offer.at, 0);
  trigger_box(level, trig, {12, 6, 12});
  auto m = colour(level, "circuit marker", {0.1f, 0.85f, 0.4f, 1});
  part("Beacon", trig, {0, 4, 0}, {1.2f, 8, 1.2f}, m);
  words("Label", trig, {0, 9, 0}, 180, "CIRCUIT", 1.6f);
  auto& panel = info_panel(level, "CircuitRace1Panel", {0.5f, 0.5f}, {0, -60}, {860, 420}, "CIRCUIT RACE",
                           "Every gate before the clock runs out. No prize but the time.");
  engine::Ref<QuestCircuitRace1> qr(q);
  kit::button("StartCircuitRace", panel, {0.5f, 1}, {0, -30}, {420, 110}, "START", kit::kGo, [qr] {
    if (qr) qr->StartCircuitRace();
  }, 44);
  panel.set_active(false);
  q.CircuitRace1Panel = panel;
  trig.add_component<CircuitRace1>().Panel = panel;
  // The barriers and the gates.
  std::vector<engine::SceneObject*> barriers;
  auto red = colour(level, "barrier", {0.9f, 0.1f, 0.1f, 1});
  int b = 0;
  for (const json& v : field(level, e, "barriers")) {
    if (!v.is_array() || v.size() != 4) bad(level, e, "each barrier is [x, z, yaw, width]");
    auto& bar = placed("AcessDenied" + std::to_string(++b), nullptr, {v[0].get<float>(), 0, v[1].get<float>()},
                       v[2].get<float>());
    // The bar is the one solid piece in these markers: it has a collider and blocks the road.
    part("Bar", bar, {0, 0.6f, 0}, {v[3].get<float>(), 1.2f, 0.6f}, red, true);
    barriers.push_back(&bar);
  }
  auto& course = engine::create_object("RaceCircuit1");
  const json& gates = field(level, e, "gates");
  if (!gates.is_array() || gates.empty()) bad(level, e, "'gates' must hold the circuit's gates");
  // Counts the barriers handed out so far, so barriers go to the marked gates in the order the
  // file lists both.
  std::size_t opened = 0;
  auto gate_m = colour(level, "circuit gate", {0.1f, 0.85f, 0.4f, 1});
  for (std::size_t k = 0; k < gates.size(); ++k) {
    const json& g = gates[k];
    if (!g.is_array() || g.size() != 4) bad(level, e, "each gate is [x, z, yaw, opens a barrier]");
    auto& gate = placed("CircuitGate" + std::to_string(k + 1), &course, {g[0].get<float>(), 0, g[1].get<float>()},
                        g[2].get<float>());
    trigger_box(level, gate, {16, 8, 3});
    arch(gate, 16, gate_m, 5);
    auto& cp = gate.add_component<Checkpoints>();
    cp.CanvasVKT = *level.hud;
    // True for the final gate alone. The list was found not to be empty, so there is one such gate
    // in each circuit.
    cp.lastcheckpoint = k + 1 == gates.size();
    // With two barriers and gates 3, 5 and 8 marked, gate 3 gets the first barrier, gate 5 the
    // second, and gate 8 stays an ordinary gate because none is left.
    if (g[3].get<bool>() && opened < barriers.size()) {
      cp.acessdenied = true;
      cp.AcessDenied = barriers[opened++];
    }
  }
  // Switching off the root takes all the gates below it out of play together, and switching it on
  // again brings them back.
  course.set_active(false);
  q.RaceCircuit1 = course;
}

void build_ai_cars(const json& e, ActivityLevel& level) {
  const std::vector<float> p = numbers(level, e, "pos", 3, 3);
  // Creates only an empty tagged object at the given place; the entry itself builds no cars.
  placed(e.value("name", "AICars"), nullptr, {p[0], p[1], p[2]}, 0, "AICars");
}

void read_file(const std::string& file, ActivityLevel& level, int depth) {
  // The level's own file has depth 0, so includes may reach depth 8. A file that includes itself
  // is stopped at depth 9 instead of recursing without end.
  if (depth > 8) engine::content_error(file, "includes nest deeper than 8 files (an include loop?)");
  json doc;
  std::string error;
  if (!engine::load_content_json(file, doc, error)) engine::content_error(file, error);
  if (!doc.is_object()) engine::content_error(file, "a level file is an object with 'entries'");
  if (doc.contains("include"))
    for (const json& inc : doc["include"]) {
      if (!inc.is_string()) engine::content_error(file, "'include' lists file names");
      // Included files are built completely before this file's materials and entries. A material
      // defined again here serves the entries that follow, while objects built by the include keep
      // the one they were given. Only included names get the "levels/" prefix; the first file's
      // name is used as passed in.
      read_file("levels/" + inc.get<std::string>(), level, depth + 1);
    }
  // Set after the includes, because each nested call leaves its own name here, and errors in the
  // entries below must name this file.
  level.file = file;
  if (doc.contains("materials"))
    for (auto& [name, c] : doc["materials"].items()) {
      if (!c.is_array() || c.size() != 4) engine::content_error(file, "material '" + name + "' must be [r, g, b, a]");
      level.materials[name] = engine::Material::make(name, {c[0].get<float>(), c[1].get<float>(), c[2].get<float>(),
                                                            c[3].get<float>()});
    }
  if (!doc.contains("entries") || !doc["entries"].is_array()) engine::content_error(file, "needs an 'entries' list");
  const auto& builders = activity_builders();
  for (const json& entry : doc["entries"]) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
      engine::content_error(file, "every entry is an object with a 'type'");
    auto it = builders.find(entry["type"].get<std::string>());
    if (it == builders.end()) bad(level, entry, "unknown type '" + entry["type"].get<std::string>() + "'");
    // Builders run in the order of the list, and the first bad entry ends the load.
    it->second(entry, level);
  }
}

}  // namespace

std::map<std::string, ActivityBuilder>& activity_builders() {
  // Created on the first call and shared by every later one. The reference is not const, so a
  // caller can add or replace a type before a level is read.
  static std::map<std::string, ActivityBuilder> builders = {
      {"box", build_box},
      {"race", build_race},
      {"speed_trigger", build_speed_trigger},
      {"speed_camera", build_speed_camera},
      {"speed_limit_zone", build_zone},
      {"coin", build_coin},
      {"scenery_spot", build_scenery},
      {"jump", build_jump},
      {"info_point", build_info},
      {"drift_icon", build_drift_icon},
      {"drift_marker", build_drift_marker},
      {"circuit", build_circuit},
      {"ai_cars", build_ai_cars},
  };
  return builders;
}

namespace {

// The minimap, top right under the cash: the main roads (the objects under "Roads" that are not
// markings), the activity icons, the car and the next checkpoint.
void minimap(ActivityLevel& level) {
  auto& panel = kit::panel("Minimap", *level.hud, {1, 0}, {-30, 210}, {420, 165}, {0.05f, 0.07f, 0.06f, 0.75f});
  auto& map = panel.add_component<Minimap>();
  auto dot = [&](const std::string& name, Vec2 size, Vec4 c, float radius) -> engine::SceneObject& {
    auto& d = kit::panel(name, panel, {0, 0}, {0, 0}, size, c);
    d.get_component<engine::Image>()->corner_radius = radius;
    return d;
  };
  // The roads as the city's file lays them out (their merged objects carry no size of their own).
  json city;
  std::string error;
  // Failing to read this file is not an error here, unlike in read_file: the map then simply has
  // no roads.
  if (engine::load_content_json("levels/open_world_city.json", city, error) && city.contains("entries"))
    for (const json& r : city["entries"]) {
      if (r.value("parent", "") != "Roads" || r.value("type", "") != "box") continue;
      const std::string id = r.value("id", "");
      // The length is tested first because size() - 4 is unsigned and would wrap round for a
      // shorter id, making compare throw.
      if (id.size() >= 4 && id.compare(id.size() - 4, 4, "Line") == 0) continue;
      const json& p = r["position"];
      const json& sz = r["size"];
      if (!p.is_array() || p.size() != 3 || !sz.is_array() || sz.size() != 3) continue;
      // Scales world metres to map pixels: on a map 400 pixels wide showing 1000 m, a 20 m road
      // becomes 20 / 1000 x 400 = 8 pixels. Anything thinner than 2 pixels is widened to 2 so that
      // it stays visible. The world's z runs along the map's y.
      const float w = std::max(2.0f, sz[0].get<float>() / (map.world_max.x - map.world_min.x) * map.size_px.x);
      const float h = std::max(2.0f, sz[2].get<float>() / (map.world_max.y - map.world_min.y) * map.size_px.y);
      auto& seg = dot("Map" + id, {w, h}, {0.55f, 0.57f, 0.6f, 0.9f}, 0);
      seg.get_component<engine::RectPlacement>()->position =
          map.to_map({p[0].get<float>(), 0, p[2].get<float>()});
      // The position is the road's centre, so the pivot has to be the middle of the segment too.
      seg.get_component<engine::RectPlacement>()->pivot = {0.5f, 0.5f};
    }
  const std::pair<const char*, Vec4> icons[] = {
      {"Race1Icon", {0.98f, 0.45f, 0.08f, 1}}, {"Race2Icon", {0.98f, 0.45f, 0.08f, 1}},
      {"Race3Icon", {0.98f, 0.45f, 0.08f, 1}}, {"Race4Icon", {0.98f, 0.45f, 0.08f, 1}},
      {"Race5Icon", {0.98f, 0.45f, 0.08f, 1}}, {"DriftIcon", {0.75f, 0.2f, 0.9f, 1}},
      {"DriftQuestMarker", {0.75f, 0.2f, 0.9f, 1}}, {"FuelStation", {0.95f, 0.15f, 0.1f, 1}},
      {"ViewSceneryBudapest", {0.3f, 0.7f, 0.95f, 1}}, {"ViewSceneryWien", {0.3f, 0.7f, 0.95f, 1}},
      {"CircuitRace1", {0.1f, 0.85f, 0.4f, 1}}, {"InfoPoint", {0.2f, 0.45f, 0.95f, 1}}};
  // Activities the level lacks get no dot. The match is by exact name, and "InfoPoint" and
  // "DriftQuestMarker" are just the builders' defaults: an entry with another "name" does not
  // appear on the map.
  for (const auto& [name, c] : icons)
    if (engine::SceneObject* o = find_named(name)) map.markers.push_back({o, dot(std::string("Map") + name, {11, 11}, c, 5.5f)});
  // Collects the roots that hold each race's checkpoints; a race that was not built is skipped.
  for (int n = 1; n <= 5; ++n)
    if (engine::SceneObject* o = find_named("Race" + std::to_string(n) + "Triggers")) map.courses.push_back(o);
  map.checkpoint_dot = dot("MapNextCheckpoint", {14, 14}, {0.15f, 0.9f, 1.0f, 1}, 7);
  auto& next = kit::label("MapNextText", *level.hud, {1, 0}, {-30, 380}, {420, 50}, "", 34);
  next.color = {0.15f, 0.9f, 1.0f, 1};
  next.bold = true;
  map.next_text = next.object();
  map.player_dot = dot("MapPlayer", {12, 12}, {1, 1, 1, 1}, 6);
  map.nose_dot = dot("MapPlayerHeading", {6, 6}, {1, 0.85f, 0.2f, 1}, 3);
}

}  // namespace

// `level.hud` has to be set before the call, because shared_hud dereferences it at once.
// `level.camera` is only passed on to the scenery and the circuit.
void build_activity_level(const std::string& file, ActivityLevel& level) {
  shared_hud(level);
  read_file(file, level, 0);
  minimap(level);
}
