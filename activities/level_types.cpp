/*
 * Turns level entries into the activities' scene objects, panels and triggers. A reader works in
 * two phases: it takes the values out of the entry and reports bad ones, then returns a build step
 * that holds copies of them and later fills the scene object. The build steps share the
 * ActivityHud for materials and panels, and find some HUD objects by name. A reference to another
 * entry, the follow camera, waits for a link step. The registration at the end maps type names to
 * readers.
 */
#include "activities/level_types.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "activities/activity_hud.h"
#include "activities/key_text.h"
#include "activities/circuit_race.h"
#include "activities/drift_quest.h"
#include "activities/race_course.h"
#include "activities/scenery.h"
#include "activities/speed_cameras.h"
#include "economy/money.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/shapes.h"
#include "engine/ui/widgets.h"

using engine::Vec2;
using engine::Vec3;
using engine::Vec4;
namespace lv = engine::level;

namespace {

using namespace activity_kit;

// ---------------------------------------------------------------------------------------------
// World pieces
// ---------------------------------------------------------------------------------------------

engine::SceneObject& placed(const std::string& name, engine::SceneObject* parent, Vec3 at, float yaw,
                            const std::string& tag = "") {
  // Position and yaw are local to `parent`, and an empty tag leaves the object untagged.
  engine::SceneObject& o = engine::create_object(name, parent);
  o.node().set_local_position(at);
  o.node().set_local_euler_angles({0, yaw, 0});
  if (!tag.empty()) o.set_tag(tag);
  return o;
}

// The counterpart of `placed` for an object that already exists, such as the one handed to a build
// step. The yaw is in degrees.
void place(engine::SceneObject& o, Vec3 at, float yaw) {
  o.node().set_local_position(at);
  o.node().set_local_euler_angles({0, yaw, 0});
}

// Lifts the centre by half the height so that the box stands on the object's origin: {10, 6, 10}
// reaches from 0 to 6 m up.
engine::BoxCollider& trigger_box(engine::SceneObject& o, Vec3 size) {
  auto& c = o.add_component<engine::BoxCollider>(size);
  c.set_center({0, size.y * 0.5f, 0});
  c.set_trigger(true);
  return c;
}

// A box in the object's own frame (the object carries position and yaw; the box no scale of it).
engine::SceneObject& part(const std::string& name, engine::SceneObject& parent, Vec3 local, Vec3 size,
                          std::shared_ptr<engine::Material> m, bool solid = false) {
  // Parts are for show by default. A collider is added here just for `solid` ones, such as the
  // circuit's barrier bars.
  engine::SceneObject& b = box(name, &parent, local, size, std::move(m));
  if (solid) b.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
  return b;
}

// `yaw` is relative to the parent. On banners the callers use 180 for the face at -z, which a car
// travelling along the object's +z sees as it approaches.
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

// An arch across the road: two posts and a banner, in `m`.
void arch(engine::SceneObject& o, float width, std::shared_ptr<engine::Material> m, float height = 6) {
  // The posts are centred at half their height so that they start at the ground. The banner's
  // centre lies 0.5 m below the top, which makes it flush with the posts: at height 6 it covers 5
  // to 6 m.
  part("PostL", o, {-width * 0.5f, height * 0.5f, 0}, {0.5f, height, 0.5f}, m);
  part("PostR", o, {width * 0.5f, height * 0.5f, 0}, {0.5f, height, 0.5f}, m);
  part("Banner", o, {0, height - 0.5f, 0}, {width, 1.0f, 0.3f}, m);
}

// A chequered start line across the road, `width` wide and 1.6 m deep, flat on the ground at the
// object's origin: one mesh of black and white squares (vertex colours), one draw.
void start_line(const std::string& name, engine::SceneObject* parent, Vec3 at, float yaw, float width,
                ActivityHud& h) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = "start line";
  // Squares are about 0.8 m wide, at least two across, and stretched to fill the width: 14 m gives
  // 17 columns of about 0.82 m.
  const int cols = std::max(2, static_cast<int>(width / 0.8f));
  const float sq = width / static_cast<float>(cols);
  for (int row = 0; row < 2; ++row)
    for (int k = 0; k < cols; ++k) {
      const float x0 = -width * 0.5f + sq * static_cast<float>(k), z0 = -0.8f + 0.8f * static_cast<float>(row);
      // Odd sums are dark, so a square differs from its neighbours both along the row and across
      // to the other row.
      const Vec4 c = (k + row) % 2 ? Vec4{0.08f, 0.08f, 0.09f, 1} : Vec4{0.95f, 0.95f, 0.95f, 1};
      // Each square brings its own four vertices. Colour is stored per vertex, so corners shared
      // between squares would blend black into white.
      const auto base = static_cast<std::uint32_t>(m->vertices.size());
      for (Vec3 p : {Vec3{x0, 0, z0}, Vec3{x0 + sq, 0, z0}, Vec3{x0 + sq, 0, z0 + 0.8f}, Vec3{x0, 0, z0 + 0.8f}}) {
        m->vertices.push_back(p);
        m->normals.push_back({0, 1, 0});
        m->colors.push_back(c);
      }
      // Two triangles, both wound to face up like the normals. `base` shifts the indices to the
      // vertices of this square.
      for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m->indices.push_back(base + i);
    }
  m->recalculate_bounds();
  // Lifted 4 cm, because a mesh in the same plane as the road would flicker against it.
  engine::SceneObject& o = placed(name, parent, at + Vec3{0, 0.04f, 0}, yaw);
  add_shape(o, {1, 1, 1}, m, h.colour("start line", {1, 1, 1, 1}));
  o.get_component<engine::Renderer>()->cast_shadows = false;
}

// A fly-by camera: draws over the follow camera while it is active.
struct FlyBy {
  Vec3 at, look_at;
};
// The camera is returned active; the scenery and circuit readers switch theirs off themselves.
// With `tagged` the name doubles as the tag, which the race reader asks for.
engine::SceneObject& flyby_camera(const std::string& name, const FlyBy& c, bool tagged) {
  engine::SceneObject& o = engine::create_object(name);
  if (tagged) o.set_tag(name);
  o.node().set_position(c.at);
  o.node().look_at(c.look_at);
  auto& cam = o.add_component<engine::Camera>();
  cam.depth = 10;
  cam.far_clip = 2500;
  return o;
}

// ---------------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------------

struct Spot {
  Vec3 at;
  float yaw = 0;
};

// A point on the ground, [x, z], with its heading from `yaw_key` (default 0).
Spot ground(lv::Entry& e, const char* key, const char* yaw_key) {
  // The second coordinate of the pair becomes z, at height 0: [12, 40] gives {12, 0, 40}.
  const Vec2 p = e.vec2(key);
  return {{p.x, 0, p.y}, static_cast<float>(e.number(yaw_key, -3600, 3600, 0))};
}

// The chequered line ahead of a start: "start_line" [x, z] and "start_line_width" (metres);
// without them, 3.5 m ahead of the start and `width` wide.
struct Line {
  Vec3 at;
  float width = 12;
};
Line read_start_line(lv::Entry& e, const Spot& start, float width) {
  // The forward offset is turned by the start's yaw. A start at the origin with yaw 90 gets its
  // line at x = 3.5, z = 0.
  const Vec3 ahead = start.at + engine::euler(0, start.yaw, 0) * Vec3{0, 0, 3.5f};
  const Vec2 p = e.vec2("start_line", Vec2{ahead.x, ahead.z});
  return {{p.x, 0, p.y}, static_cast<float>(e.number("start_line_width", 1, 100, width))};
}

std::vector<FlyBy> three_cameras(lv::Entry& e) {
  std::vector<FlyBy> out;
  e.list("cameras", 3, 3, [&](lv::Entry& c, std::size_t) { out.push_back({c.vec3("position"), c.vec3("look_at")}); });
  // Callers index cameras 0 to 2 without a check, so the size is forced to three however many
  // items the list delivered.
  out.resize(3);
  return out;
}

// Types whose objects are named after their number or spot.
void names_itself(lv::Entry& e) {
  // The build step sets the names and tags these types need, so a value in the entry would have no
  // effect. It is reported rather than dropped in silence.
  if (e.has("name")) e.error("\"name\" is not used: the " + e.type() + " names its objects itself");
  if (e.has("tag")) e.error("\"tag\" is not used: the " + e.type() + " tags its objects itself");
}

// The follow camera's object, for the fly-bys to hand back to: a link step fills it.
void link_camera(lv::Build& b, const std::string& id, std::function<void(engine::SceneObject*)> set) {
  // Keeps just the id and looks the object up when the link step runs, so the camera need not be
  // known to the reader. Callers test the pointer they are handed before using it.
  b.link([id, set = std::move(set)](lv::Build& bb) { set(bb.object(id)); });
}

// ---------------------------------------------------------------------------------------------
// The readers
// ---------------------------------------------------------------------------------------------

lv::BuildStep read_race(lv::Entry& e) {
  names_itself(e);
  const int n = e.integer("number", 1, 5);
  // The names and tags of the race's objects are built from this number, so two entries sharing
  // one would clash.
  e.unique("race number", std::to_string(n));
  const std::string title = e.text("title", "");
  const std::string description = e.text("description", "");
  const Spot icon = ground(e, "position", "yaw");
  const Spot start = ground(e, "start", "start_yaw");
  const std::vector<FlyBy> cams = three_cameras(e);
  const Line line = read_start_line(e, start, 12);
  std::vector<Spot> links;
  // The limit of 109 leaves room for the finish in the 110 slots of the long reset.
  e.list("links", 1, 109, [&](lv::Entry& l, std::size_t) { links.push_back(ground(l, "position", "yaw")); });
  const Spot fin = ground(e, "finish", "finish_yaw");
  const std::string resets = e.choice("resets", {"11", "110", "both"}, "11");
  const float width = static_cast<float>(e.number("width", 4, 100, 30));
  // "both" is held to the short limit too, since it fills both resets. Ten links and the finish
  // just fit; an eleventh link needs "110".
  if (resets != "110" && links.size() + 1 > 11)
    e.error("an 11-link reset holds the links and the finish, at most 11; this race has " +
            std::to_string(links.size() + 1));

  // Captured by value, because the step runs after this function has returned and its locals are
  // gone.
  return [=](lv::Build& b, engine::SceneObject& ic) {
    ActivityHud& h = hud_of(b);
    const std::string N = std::to_string(n);
    auto race_colour = h.colour("race marker", {0.98f, 0.45f, 0.08f, 1});
    auto check_colour = h.glow("checkpoint", {0.15f, 0.75f, 0.95f, 1});
    auto finish_colour = h.glow("finish", {0.95f, 0.95f, 0.95f, 1});

    // The icon, itself the offer trigger: a tall arch over the road with the race's name, and a
    // frame painted round the trigger's square. The car drives under the banner; nothing stands
    // inside the square, so the follow camera never ends up inside the marker.
    ic.set_name("Race" + N + "Icon");
    ic.set_tag("Race" + N + "Icon");
    place(ic, icon.at, start.yaw);
    trigger_box(ic, {10, 6, 10});
    // The inner faces of the posts are 5.8 m out, clear of the trigger, which ends at 5 m.
    part("PostL", ic, {-6.2f, 4.5f, 0}, {0.8f, 9, 0.8f}, race_colour);
    part("PostR", ic, {6.2f, 4.5f, 0}, {0.8f, 9, 0.8f}, race_colour);
    // At 13.2 m the banner reaches the outer faces of both posts, 6.6 m to each side. Its
    // underside is 7.6 m up, above the 6 m trigger.
    part("Banner", ic, {0, 8.4f, 0}, {13.2f, 1.6f, 0.4f}, race_colour);
    // One pass lays the left and back strips, the other the right and front ones. Centred 4.8 m
    // out and 0.4 m wide, they end at 5 m, exactly on the trigger's edge.
    for (float side : {-1.0f, 1.0f}) {
      part(side < 0 ? "FrameL" : "FrameR", ic, {side * 4.8f, 0.04f, 0}, {0.4f, 0.08f, 10}, race_colour);
      part(side < 0 ? "FrameB" : "FrameF", ic, {0, 0.04f, side * 4.8f}, {10, 0.08f, 0.4f}, race_colour);
    }
    // Two texts back to back, each 5 cm in front of its banner face, so the name can be read from
    // either direction.
    words("Label", ic, {0, 8.2f, -0.25f}, 180, "RACE " + N, 1.2f);
    words("LabelBack", ic, {0, 8.2f, 0.25f}, 0, "RACE " + N, 1.2f);

    // The start point and the three cameras.
    placed("Race" + N + "Start", nullptr, start.at + Vec3{0, 0.6f, 0}, start.yaw, "Race" + N + "Start");
    start_line("Race" + N + "StartLine", nullptr, line.at, start.yaw, line.width, h);
    for (std::size_t k = 0; k < 3; ++k) flyby_camera("Cam" + std::to_string(k + 1) + "Race" + N, cams[k], true);

    // The course under its root: links in order, the finish last, the resets listing them all.
    auto& root = placed("Race" + N + "Triggers", nullptr, {0, 0, 0}, 0, "Race" + N + "Triggers");
    auto& finish = placed("FinishRace" + N, &root, fin.at, fin.yaw, "FinishRace" + N);
    trigger_box(finish, {width, 8, 4});
    arch(finish, width, finish_colour, 7);
    words("FinishText", finish, {0, 6.5f, -0.2f}, 180, "FINISH", 1.2f, {0.1f, 0.1f, 0.1f, 1});
    std::vector<engine::SceneObject*> chain;
    for (std::size_t k = 0; k < links.size(); ++k) {
      auto& link = placed("Race" + N + "Check" + std::to_string(k + 1), &root, links[k].at, links[k].yaw);
      trigger_box(link, {width, 8, 4});
      arch(link, width, check_colour);
      words("Number", link, {0, 6.8f, -0.2f}, 180, std::to_string(k + 1), 1.0f);
      // Marks the link as a checkpoint of the chain; its Next is filled in below, once the
      // following link exists.
      link.add_component<Race1CheckPoints>().check = true;
      chain.push_back(&link);
    }
    // Ties the links into a chain with just the first one active. With three links, Check1 leads
    // to Check2, Check2 to Check3 and Check3 to the finish.
    for (std::size_t k = 0; k < chain.size(); ++k) {
      chain[k]->get_component<Race1CheckPoints>()->Next = k + 1 < chain.size() ? chain[k + 1] : &finish;
      chain[k]->set_active(k == 0);
    }
    finish.set_active(false);
    // Joins the chain after the loop above, which takes a Race1CheckPoints from each element; the
    // finish has none.
    chain.push_back(&finish);
    // The slots count from 1 and follow the driving order: eight links take Check(1) to Check(8)
    // and the finish Check(9). With "both" the root gets two resets listing the same chain, as
    // suits a race whose finish and time-out reset differently, like number 5 in kRaces.
    if (resets != "110") {
      auto& reset = root.add_component<ResetCheckpoints>();
      for (std::size_t k = 0; k < chain.size(); ++k) reset.Check(k + 1) = chain[k];
    }
    if (resets != "11") {
      auto& reset = root.add_component<ResetCheckpoints4>();
      for (std::size_t k = 0; k < chain.size(); ++k) reset.Check(k + 1) = chain[k];
    }

    // The panels: the offer (with the accept control and the best time), finished, failed.
    const int reward = CashChange("Race" + N + "Cash");
    auto& offer = info_panel(h, "Race" + N + "Panel", {0.5f, 0.5f}, {0, -60}, {900, 520},
                             "RACE " + N + ": " + (title.empty() ? "RACE " + N : title), description);
    offer.set_tag("Race" + N + "Panel");
    label("Race" + N + "Reward", offer, {0, 1}, {40, -190}, {420, 60}, "Reward " + Money::FormatCash(reward), 34).color =
        kAccent;
    label("Race" + N + "Best", offer, {1, 1}, {-40, -190}, {420, 60}, "Best: --", 34);
    // No click handler is passed, unlike for the buttons that act by themselves; this one carries
    // a tag instead.
    button("Race" + N + "Accept", offer, {0.5f, 1}, {0, -30}, {420, 110}, "START", kGo, nullptr, 44)
        .object()
        .set_tag("Race" + N + "Accept");

    auto& done = info_panel(h, "Race" + N + "Finished", {0.5f, 0.5f}, {0, -40}, {860, 440}, "RACE " + N + " COMPLETE",
                            "You earned " + Money::FormatCash(reward) + ".");
    done.set_tag("Race" + N + "Finished");
    close_button(done);
    // The click handler outlives this step, so it holds a Ref and tests it at each click instead
    // of keeping a plain reference to the HUD.
    engine::Ref<engine::SceneObject> hud(*h.hud);
    button("Race" + N + "Double", done, {0.5f, 1}, {0, -30}, {560, 110}, "WATCH VIDEO: DOUBLE IT", kBlue, [hud, n] {
      Money* m = hud ? hud->get_component<Money>() : nullptr;
      // Race 4 breaks the naming pattern: n = 2 invokes "Race2Mission", n = 4 "RewardRace4".
      if (m) m->Invoke(n == 4 ? "RewardRace4" : "Race" + std::to_string(n) + "Mission");
    }, 36).object().set_tag("Race" + N + "Double");
    auto& failed = info_panel(h, "Race" + N + "Failed", {0.5f, 0.5f}, {0, -40}, {860, 360}, "TIME'S UP",
                              "Race " + N + " not finished. Drive into its icon to try again.");
    failed.set_tag("Race" + N + "Failed");
    close_button(failed);
  };
}

lv::BuildStep read_speed_trigger(lv::Entry& e) {
  const Spot s = ground(e, "position", "yaw");
  const float width = static_cast<float>(e.number("width", 1, 100, 16));
  const std::string tag = e.tag();
  // The tag is what the car's trigger test goes by, so a misspelt one is reported here instead of
  // leaving a gantry that does not react.
  if (tag != "Speed80" && tag != "Speed120" && tag != "Speed140" && tag != "Speed200")
    e.error("the tag of a speed trigger is Speed80, Speed120, Speed140 or Speed200, not \"" + tag + "\"");
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    place(o, s.at, s.yaw);
    trigger_box(o, {width, 6, 3});
    arch(o, width, h.colour("gantry", {0.35f, 0.38f, 0.42f, 1}), 6.5f);
    // "Speed" has five letters, so "Speed120" is shown as "120 km/h".
    words("Limit", o, {0, 6.0f, -0.2f}, 180, tag.substr(5) + " km/h", 0.8f, {1, 0.85f, 0.2f, 1});
  };
}

lv::BuildStep read_speed_camera(lv::Entry& e) {
  const Spot s = ground(e, "position", "yaw");
  const float width = static_cast<float>(e.number("width", 1, 100, 18));
  const bool b80 = e.flag("speed80", false), b120 = e.flag("speed120", false), b140 = e.flag("speed140", false),
             b200 = e.flag("speed200", false);
  if (!b80 && !b120 && !b140 && !b200) e.error("a speed camera pays by at least one of speed80, speed120, speed140, speed200");
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    place(o, s.at, s.yaw);
    trigger_box(o, {width, 6, 3});
    auto& cam = o.add_component<SpeedCameras>();
    cam.CanvasVKT = *h.hud;
    // The flash and both texts are looked up by name in this step, so they have to be built before
    // it runs.
    cam.FlashScreenWhite = find_named("FlashScreenWhite");
    cam.CameraSpeedText = find_named("CameraSpeedText");
    cam.Notenoughspeedtext = find_named("Notenoughspdtext");
    cam.speed80 = b80;
    cam.speed120 = b120;
    cam.speed140 = b140;
    cam.speed200 = b200;
    std::string shown;
    // Joins the chosen bands in rising order with spaces between: 80 and 140 give "80 140" and the
    // sign "CAMERA 80 140".
    for (const auto& [on, band] : {std::pair{b80, "80"}, {b120, "120"}, {b140, "140"}, {b200, "200"}})
      if (on) shown += (shown.empty() ? "" : " ") + std::string(band);
    // A pole by the road with the camera box on it.
    part("Pole", o, {width * 0.5f + 1, 2.5f, 0}, {0.3f, 5, 0.3f}, h.colour("camera pole", {0.25f, 0.27f, 0.3f, 1}));
    // Shares the pole's x, 1 m beyond the trigger's edge: the default width of 18 puts both 10 m
    // from the centre. The underside at 4.85 m overlaps the top of the 5 m pole, which leaves no
    // gap.
    part("Box", o, {width * 0.5f + 1, 5.2f, 0}, {0.8f, 0.7f, 1.2f}, h.colour("camera box", {0.95f, 0.8f, 0.1f, 1}));
    words("Bands", o, {width * 0.5f + 1, 6.2f, 0}, 180, "CAMERA " + shown, 0.5f);
  };
}

lv::BuildStep read_zone(lv::Entry& e) {
  const Spot s = ground(e, "position", "yaw");
  const float width = static_cast<float>(e.number("width", 1, 100, 16));
  const std::string tag = e.tag();
  if (tag != "SpeedLimit50" && tag != "SpeedLimit70" && tag != "SpeedLimit80" && tag != "NoSpeedLimit")
    e.error("the tag of a zone is SpeedLimit50, SpeedLimit70, SpeedLimit80 or NoSpeedLimit, not \"" + tag + "\"");
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    // The closing sign has no number in its tag, so it needs its own plate colour and text.
    const bool end = tag == "NoSpeedLimit";
    place(o, s.at, s.yaw);
    trigger_box(o, {width, 6, 2});
    part("Post", o, {width * 0.5f + 1.5f, 1.3f, 0}, {0.15f, 2.6f, 0.15f}, h.colour("sign post", {0.6f, 0.6f, 0.6f, 1}));
    part("Plate", o, {width * 0.5f + 1.5f, 2.9f, 0}, {1.2f, 1.2f, 0.08f},
         end ? h.colour("sign plate end", {0.95f, 0.95f, 0.95f, 1}) : h.colour("sign plate", {0.85f, 0.1f, 0.1f, 1}));
    // "SpeedLimit" has ten letters, so "SpeedLimit70" shows "70"; the same cut on "NoSpeedLimit"
    // would leave "it". The text sits 2 cm in front of the plate, whose face is at -0.04.
    words("Value", o, {width * 0.5f + 1.5f, 2.7f, -0.06f}, 180, end ? "END" : tag.substr(10), 0.5f,
          {0.05f, 0.05f, 0.05f, 1});
  };
}

lv::BuildStep read_coin(lv::Entry& e) {
  names_itself(e);
  // The range has to match Coins::kCoins. The number is also part of the key that stores the coin
  // as collected, so renumbering a coin ties it to another saved flag.
  const int n = e.integer("number", 1, 30);
  e.unique("coin number", std::to_string(n));
  const Vec3 at = e.vec3("position");
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    o.set_name("coin" + std::to_string(n));
    // Coins finds the object by this tag and recognises it by the same tag when the car drives in.
    o.set_tag(o.name());
    o.node().set_local_position(at);
    o.add_component<engine::SphereCollider>(1.8f).set_trigger(true);
    auto& d = disc("CoinDisc", &o, {0, 0, 0}, 0.8f, 0.15f, h.colour("coin gold", {1.0f, 0.8f, 0.1f, 1}));
    d.node().set_local_euler_angles({90, 0, 0});
  };
}

lv::BuildStep read_jump(lv::Entry& e) {
  names_itself(e);
  const int n = e.integer("number", 1, 99);
  e.unique("jump number", std::to_string(n));
  const Spot s = ground(e, "position", "yaw");
  return [=](lv::Build& b, engine::SceneObject& root) {
    ActivityHud& h = hud_of(b);
    root.set_name("Ramp" + std::to_string(n));
    place(root, s.at, s.yaw);
    // A 14-m ramp rising 2.5 m (about 10 degrees), its lip at the far end.
    auto& ramp = box("RampDeck", &root, {0, 1.1f, 0}, {7, 0.4f, 14.2f}, h.colour("ramp", {0.85f, 0.75f, 0.2f, 1}));
    // The negative pitch lifts the far end. Over 14.2 m it adds about 2.5 m, so with the centre at
    // 1.1 m the deck's top starts some 5 cm above the ground and ends near 2.54 m.
    ramp.node().set_local_euler_angles({-10.1f, 0, 0});
    ramp.add_component<engine::BoxCollider>(Vec3{1, 1, 1});
    auto& trig = engine::create_object("Jump" + std::to_string(n), &root);
    // Four metres deep around z = 9, the trigger starts at 7 m, where the deck ends, and its
    // height of 8 m takes in a car in the air.
    trig.node().set_local_position({0, 0, 9});
    trigger_box(trig, {8, 8, 4});
    auto& j = trig.add_component<Jumps>();
    j.CanvasVKT = *h.hud;
    j.Textplus100 = find_named("Textplus100");
  };
}

lv::BuildStep read_scenery(lv::Entry& e) {
  names_itself(e);
  const std::string spot = e.choice("spot", {"Budapest", "Wien"}, "Budapest");
  // The names of the spot's objects are fixed, so each spot may appear once in a level.
  e.unique("scenery spot", spot);
  const std::string caption = e.text("caption");
  const Spot offer = ground(e, "offer", "offer_yaw");
  const Spot view = ground(e, "viewpoint", "viewpoint_yaw");
  const std::vector<FlyBy> cams = three_cameras(e);
  const std::string camera = e.ref("camera", "camera");
  return [=](lv::Build& b, engine::SceneObject& holder) {
    ActivityHud& h = hud_of(b);
    const bool bud = spot == "Budapest";
    const std::string shortname = bud ? "Bud" : "Wien";
    holder.set_name(spot + "Scenery");
    place(holder, view.at, 0);
    // The casts give both branches the common base type; pointers to two different derived classes
    // would not fit one conditional expression.
    SceneryShow* show = bud ? static_cast<SceneryShow*>(&holder.add_component<BudapestScenery>())
                            : static_cast<SceneryShow*>(&holder.add_component<WienScenery>());
    show->CanvasVKT = *h.hud;
    // Shared by the link step and the button, both of which run later and test it before use.
    engine::Ref<SceneryShow> sr(*show);
    link_camera(b, camera, [sr](engine::SceneObject* c) {
      if (sr && c) sr->CameraVKT = *c;
    });
    show->FlashScreen = find_named("FlashScreen");
    show->Textplus1000 = find_named("Textplus1000");
    show->Viewpoint = &placed(bud ? "TransformBudScenery" : "TransformWienScenery", nullptr, view.at + Vec3{0, 0.6f, 0},
                              view.yaw);
    for (std::size_t k = 0; k < 3; ++k) {
      auto& c = flyby_camera("Cam" + std::to_string(k + 1) + spot + "Scenery", cams[k], false);
      // These draw over the follow camera while active, so they have to start switched off.
      c.set_active(false);
      show->Cams[k] = c;
    }
    // The last argument differs from a panel's text in nothing the show relies on: the caption is
    // kept by pointer and hidden just below until the fly-by.
    show->Caption = &hud_text(h, bud ? "BudapestSquareText" : "WienSchonbrunnText", {0.5f, 1}, {0, -80}, {1200, 110},
                              caption, 80, {1, 1, 1, 1}, false);
    show->Caption->set_active(false);

    // The offer: a trigger on the square's edge, its panel, the reward marker floating over it.
    auto& trig = placed(bud ? "ViewSceneryBudapest" : "ViewSceneryWien", nullptr, offer.at, offer.yaw,
                        bud ? "BudapestScenery" : "");
    trigger_box(trig, {14, 6, 14});
    part("Pad", trig, {0, 0.05f, 0}, {12, 0.1f, 12}, h.colour("scenery pad", {0.3f, 0.7f, 0.95f, 1}));
    auto& marker = engine::create_object(spot + "SceneryRewardText", &trig);
    marker.node().set_local_position({0, 5, 0});
    auto& mt = marker.add_component<engine::Text3D>();
    mt.text = "VIEW +1000 $";
    mt.color = kAccent;
    mt.character_size = 1.2f;
    show->RewardText = marker;
    auto& p = info_panel(h, shortname + "SceneryPanel", {0.5f, 0.5f}, {0, -60}, {860, 420},
                         bud ? "HEROES' SQUARE" : "SCHONBRUNN PALACE", "A fly-by of the sight. The first view pays 1,000 $.");
    if (bud) p.set_tag("BudapestSceneryPanel");
    // The panel's button calls the show itself, while the trigger component added below just gets
    // the panel.
    button(spot + "SceneryShow", p, {0.5f, 1}, {0, -30}, {420, 110}, "VIEW", kGo, [sr] {
      if (sr) sr->Show();
    }, 44);
    show->Panel = p;
    if (bud)
      trig.add_component<ViewSceneryBudapest>().Panel = p;
    else
      trig.add_component<ViewSceneryWien>().Panel = p;
    if (!bud) p.set_active(false);  // Budapest's: the car's Triggers finds it by tag, then hides it
  };
}

lv::BuildStep read_info(lv::Entry& e) {
  const Spot s = ground(e, "position", "yaw");
  std::vector<std::pair<std::string, std::string>> pages;
  e.list("panels", 5, 5, [&](lv::Entry& p, std::size_t) { pages.emplace_back(p.text("title"), p.text("text")); });
  // The build step reads pages 0 to 4, so the size is fixed at five; an undelivered page stays
  // empty.
  pages.resize(5);
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    place(o, s.at, s.yaw);
    trigger_box(o, {8, 6, 8});
    part("Kiosk", o, {0, 1.5f, 0}, {1.2f, 3, 1.2f}, h.colour("info blue", {0.1f, 0.35f, 0.85f, 1}));
    words("I", o, {0, 3.8f, 0}, 180, "i  INFO", 1.2f);
    auto& info = o.add_component<Info>();
    for (std::size_t k = 0; k < 5; ++k) {
      auto& p = info_panel(h, "InfoPanel" + std::to_string(k + 1), {0.5f, 0.5f}, {0, -40}, {1000, 460}, pages[k].first,
                           pages[k].second);
      // The controls page names the player's keys as they are bound when it shows.
      if (engine::SceneObject* body = p.find_child(p.name() + "Body"))
        body->add_component<KeyNamesText>().source = pages[k].second;
      close_button(p);
      // Starts hidden. Showing it later enables its texts again, and that is when KeyNamesText
      // fills in the keys.
      p.set_active(false);
      info.InfoPanel[k] = p;
    }
  };
}

lv::BuildStep read_drift_icon(lv::Entry& e) {
  // There is no names_itself call here: name and tag are left to the entry, and "DriftIcon" is the
  // tag the car's trigger test looks for.
  const Vec2 at = e.vec2("position");
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    place(o, {at.x, 0, at.y}, 0);
    trigger_box(o, {10, 6, 10});
    auto m = h.colour("drift marker", {0.75f, 0.2f, 0.9f, 1});
    part("Beacon", o, {0, 4, 0}, {1.2f, 8, 1.2f}, m);
    part("Base", o, {0, 0.05f, 0}, {9, 0.1f, 9}, m);
    words("Label", o, {0, 9, 0}, 180, "DRIFT", 1.6f);
    auto& p = info_panel(h, "DriftPanel", {0.5f, 0.5f}, {0, -60}, {860, 440}, "DRIFT QUEST",
                         "Two minutes in which every moment of sliding pays.");
    p.set_tag("DriftPanel");
    // As with the races' accept buttons, no handler is passed and the button is tagged instead.
    button("driftaccept", p, {0.5f, 1}, {0, -30}, {420, 110}, "START", kGo, nullptr, 44).object().set_tag("driftaccept");
  };
}

lv::BuildStep read_drift_marker(lv::Entry& e) {
  const Vec2 at2 = e.vec2("position");
  const float limit = static_cast<float>(e.number("limit_s", 1, 3600, 120));
  return [=](lv::Build& b, engine::SceneObject& o) {
    ActivityHud& h = hud_of(b);
    const Vec3 at{at2.x, 0, at2.y};
    // The pad is the marker itself; its trigger is 8 x 6 x 8 m with the pad's scale.
    o.node().set_local_position(at + Vec3{0, 0.05f, 0});
    add_shape(o, {8, 0.1f, 8}, engine::unit_box_mesh(), h.colour("drift marker pad", {0.5f, 0.15f, 0.7f, 1}));
    auto& trig = o.add_component<engine::BoxCollider>(Vec3{1, 60, 1});
    // Measured in the pad's scale: 30 times 0.1 is 3 m, half the trigger's height, so the box
    // rises from the pad.
    trig.set_center({0, 30, 0});
    trig.set_trigger(true);
    auto& q = o.add_component<DriftQuest>();
    q.timeleft = limit;
    // Made without a parent and placed from `at`, since as a child it would be stretched and
    // flattened by the pad's {8, 0.1, 8} scale.
    q.Sphere = disc("Sphere", nullptr, at + Vec3{0, 3, 0}, 1.5f, 1.5f, h.colour("drift marker", {0.75f, 0.2f, 0.9f, 1}));
    auto& p = info_panel(h, "DriftMarkerPanel", {0.5f, 0.5f}, {0, -60}, {900, 460}, "DRIFT QUEST",
                         "Two minutes of paid drifting on the marker's own clock.");
    // The button may be clicked long after this step, so its handler holds a Ref to the quest and
    // tests it.
    engine::Ref<DriftQuest> qr(q);
    button("DriftMarkerAccept", p, {0, 1}, {40, -30}, {380, 110}, "START", kGo, [qr] {
      if (qr) qr->AcceptQuest();
    }, 40);
    auto& aq_obj = button("AcceptQuests", p, {1, 1}, {-40, -30}, {380, 110}, "ON CAR CLOCK", kBlue, nullptr, 34).object();
    // This second button starts the car's quest, not the marker's. The component sits on the
    // button's own object, so the button is made first without a handler and the listener is added
    // afterwards.
    engine::Ref<AcceptQuests> ar(aq_obj.add_component<AcceptQuests>());
    aq_obj.get_component<engine::Button>()->add_listener([ar] {
      if (ar) ar->TaskOnClick();
    });
    p.set_active(false);
    q.DriftQuestPanel = p;
    auto& back = panel("DriftMarkerClockBack", *h.hud, {0.5f, 0}, {0, 120}, {420, 80}, kPanel);
    // The clock is a child of its backdrop, so switching TimeLeftImage on and off shows and hides
    // both.
    q.timertext = label("DriftMarkerClock", back, {0.5f, 0.5f}, {0, 0}, {400, 70}, "", 44);
    back.set_active(false);
    q.TimeLeftImage = back;
  };
}

lv::BuildStep read_circuit(lv::Entry& e) {
  names_itself(e);
  const float limit = static_cast<float>(e.number("limit_s", 1, 3600, 60));
  // A fixed key: the circuit's objects have fixed names and share the one Timer on the HUD, so a
  // level holds a single circuit.
  e.unique("circuit", "QuestCircuitRace1");
  const Spot offer = ground(e, "offer", "offer_yaw");
  const Spot start = ground(e, "start", "start_yaw");
  const std::vector<FlyBy> cams = three_cameras(e);
  const Line line = read_start_line(e, start, 14);
  const std::string camera = e.ref("camera", "camera");
  struct Gate {
    Spot at;
    bool opens = false;
  };
  struct Barrier {
    Spot at;
    float width = 0;
  };
  std::vector<Gate> gates;
  std::vector<Barrier> barriers;
  e.list("gates", 2, 200, [&](lv::Entry& g, std::size_t) { gates.push_back({ground(g, "position", "yaw"), g.flag("opens", false)}); });
  e.list("barriers", 0, 20, [&](lv::Entry& g, std::size_t) {
    barriers.push_back({ground(g, "position", "yaw"), static_cast<float>(g.number("width", 1, 100))});
  });
  // Gates and barriers are paired by order alone, so the counts must agree or one side would be
  // left without a partner.
  const auto opening = static_cast<std::size_t>(std::count_if(gates.begin(), gates.end(), [](const Gate& g) { return g.opens; }));
  if (opening != barriers.size())
    e.error(std::to_string(opening) + " gates open a barrier, but there are " + std::to_string(barriers.size()) +
            " barriers");

  return [=](lv::Build& b, engine::SceneObject& qo) {
    ActivityHud& h = hud_of(b);
    qo.set_name("QuestCircuitRace1");
    auto& q = qo.add_component<QuestCircuitRace1>();
    q.CanvasVKT = *h.hud;
    engine::Ref<QuestCircuitRace1> qr(q);
    link_camera(b, camera, [qr](engine::SceneObject* c) {
      if (qr && c) qr->CameraVKT = *c;
    });
    q.FlashScreen = find_named("FlashScreen");
    q.CircuitText = find_named("CircuitText");
    q.CircuitRace1TimerText = find_named("CircuitRace1TimerText");
    // Setting the limit is enough, because Timer copies it into its running value at its start and
    // at each Restart.
    if (Timer* t = h.hud->get_component<Timer>()) t->CircuitRace1Timer = limit;
    q.TransformCircuitRace1 = &placed("TransformCircuitRace1", nullptr, start.at + Vec3{0, 0.6f, 0}, start.yaw);
    start_line("CircuitStartLine", nullptr, line.at, start.yaw, line.width, h);
    // Pointers to the three separate fields let one loop build the cameras and fill them in.
    engine::Ref<engine::SceneObject>* slots[] = {&q.Cam1CircuitRace1, &q.Cam2CircuitRace1, &q.Cam3CircuitRace1};
    for (std::size_t k = 0; k < 3; ++k) {
      auto& c = flyby_camera("Cam" + std::to_string(k + 1) + "CircuitRace1", cams[k], false);
      c.set_active(false);
      *slots[k] = c;
    }
    // The offer.
    auto& trig = placed("CircuitRace1", nullptr, offer.at, 0);
    trigger_box(trig, {12, 6, 12});
    part("Beacon", trig, {0, 4, 0}, {1.2f, 8, 1.2f}, h.colour("circuit marker", {0.1f, 0.85f, 0.4f, 1}));
    words("Label", trig, {0, 9, 0}, 180, "CIRCUIT", 1.6f);
    auto& p = info_panel(h, "CircuitRace1Panel", {0.5f, 0.5f}, {0, -60}, {860, 420}, "CIRCUIT RACE",
                         "Every gate before the clock runs out. No prize but the time.");
    // The handler checks that the quest still exists; a press during a running countdown is turned
    // away by StartCircuitRace itself.
    button("StartCircuitRace", p, {0.5f, 1}, {0, -30}, {420, 110}, "START", kGo, [qr] {
      if (qr) qr->StartCircuitRace();
    }, 44);
    p.set_active(false);
    q.CircuitRace1Panel = p;
    trig.add_component<CircuitRace1>().Panel = p;
    // The barriers and the gates.
    std::vector<engine::SceneObject*> bars;
    auto red = h.colour("barrier", {0.9f, 0.1f, 0.1f, 1});
    for (std::size_t k = 0; k < barriers.size(); ++k) {
      // Barriers stand outside the course root, so they stay up while the course is switched off.
      // FreshCourse restores them through the gates' AcessDenied references.
      auto& bar = placed("AcessDenied" + std::to_string(k + 1), nullptr, barriers[k].at.at, barriers[k].at.yaw);
      part("Bar", bar, {0, 0.6f, 0}, {barriers[k].width, 1.2f, 0.6f}, red, true);
      bars.push_back(&bar);
    }
    auto& course = engine::create_object("RaceCircuit1");
    auto gate_m = h.glow("circuit gate", {0.1f, 0.85f, 0.4f, 1});
    std::size_t opened = 0;
    for (std::size_t k = 0; k < gates.size(); ++k) {
      auto& gate = placed("CircuitGate" + std::to_string(k + 1), &course, gates[k].at.at, gates[k].at.yaw);
      trigger_box(gate, {16, 8, 3});
      arch(gate, 16, gate_m, 5);
      auto& cp = gate.add_component<Checkpoints>();
      cp.CanvasVKT = *h.hud;
      // Marks the gate listed last in the level, the one that stops the clock.
      cp.lastcheckpoint = k + 1 == gates.size();
      // `opened` walks through the barriers in level order: if gates 3 and 7 open one, they get
      // barriers 1 and 2. The bound keeps the index valid should the counts differ.
      if (gates[k].opens && opened < bars.size()) {
        cp.acessdenied = true;
        cp.AcessDenied = bars[opened++];
      }
    }
    // Switched off once the gates are in place; the countdown routine activates the root at
    // "START".
    course.set_active(false);
    q.RaceCircuit1 = course;
  };
}

// Sets a position, by default the origin, and nothing else, so this step does without the HUD.
lv::BuildStep read_ai_cars(lv::Entry& e) {
  const Vec3 at = e.vec3("position", Vec3{0, 0, 0});
  return [=](lv::Build&, engine::SceneObject& o) { o.node().set_local_position(at); };
}

}  // namespace

// The strings are the type names that level entries use. Renaming one leaves the entries that
// still carry the old name without a reader.
void register_activity_level_types(engine::level::Registry& r) {
  r.add("race", read_race);
  r.add("speed_trigger", read_speed_trigger);
  r.add("speed_camera", read_speed_camera);
  r.add("speed_limit_zone", read_zone);
  r.add("coin", read_coin);
  r.add("jump", read_jump);
  r.add("scenery_spot", read_scenery);
  r.add("info_point", read_info);
  r.add("drift_icon", read_drift_icon);
  r.add("drift_marker", read_drift_marker);
  r.add("circuit", read_circuit);
  r.add("ai_cars", read_ai_cars);
}
