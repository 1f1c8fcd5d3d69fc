// The activities' level entries: a broken one refuses the whole level with the entry and the
// field named (a link's position inside the race, a dangling camera, a coin out of range ...),
// and a clean one builds the objects the activities and the scenarios look up, wired together.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/circuit_race.h"
#include "activities/level_types.h"
#include "activities/race_course.h"
#include "activities/scenery.h"
#include "engine/core/engine.h"
#include "engine/level/level.h"
#include "engine/level/standard/standard.h"
#include "engine/platform/log.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

using engine::level::Level;
using engine::level::Registry;

namespace {

// The registry is built inside a function-local static, so both registration calls run once, on
// the first use, and every later parse in these tests reads the same one.
const Registry& types() {
  static Registry r = [] {
    Registry t;
    engine::level::register_standard_types(t);
    register_activity_level_types(t);
    return t;
  }();
  return r;
}

// Three cameras, shared by the race, the circuit and the scenery spots. The clean level later
// looks up Cam3Race1, which comes from the third, so shortening this list breaks that lookup.
const char* kCams = R"([{"position": [0, 2, 0], "look_at": [0, 0, 10]}, {"position": [5, 2, 0], "look_at": [0, 0, 10]},
                       {"position": [0, 9, -5], "look_at": [0, 0, 30]}])";

// Glues a race entry together as JSON text. `links` and `extra` go in raw: `links` must be a whole
// JSON list, and `extra` comes last, so it has to bring its own leading comma, as in `, "width":
// 0`. With `finish` false the field is left out altogether rather than left empty.
std::string race(const std::string& links, const std::string& extra = "", const std::string& id = "r1",
                 int number = 1, bool finish = true) {
  return R"({"type": "race", "id": ")" + id + R"(", "number": )" + std::to_string(number) +
         R"(, "position": [0, -20], "start": [0, 0], "cameras": )" + kCams + R"(, "links": )" + links +
         (finish ? R"(, "finish": [0, 300])" : "") + extra + "}";
}

// The entry always carries exactly one barrier, so a `gates` list is valid only if one of its
// gates has "opens": true. `camera` is the id of another entry, not an object's name.
std::string circuit(const std::string& camera, const std::string& gates) {
  return std::string(R"({"type": "circuit", "id": "c1", "offer": [50, 0], "start": [50, 20], "camera": ")") + camera +
         R"(", "cameras": )" + kCams + R"(, "gates": )" + gates +
         R"(, "barriers": [{"position": [60, 40], "yaw": 90, "width": 12}]})";
}

// Only the second gate opens a barrier, which matches the single one in circuit().
const char* kGates = R"([{"position": [50, 100]}, {"position": [50, 200], "opens": true}, {"position": [50, 300]}])";

// Makes an info point with `pages` identical panels. Five is the count the level accepts, so
// info(5) serves as the good entry and info(4) as a broken one.
std::string info(int pages) {
  std::string p;
  // The separator goes before every panel but the first, since JSON allows no trailing comma.
  for (int k = 0; k < pages; ++k) p += std::string(k ? ", " : "") + R"({"title": "T", "text": "x"})";
  return R"({"type": "info_point", "id": "info", "name": "InfoPoint", "position": [0, 0], "panels": [)" + p + "]}";
}

// Wraps the entries in a level that already holds a camera with the id "camera" and the name "Main
// Camera", the target of the references in the tests. As that camera comes first, each entry can
// be added after a comma. One string may also hold several entries, as the row with two coins
// does.
std::string level_of(const std::vector<std::string>& entries) {
  std::string s = R"({"format": 1, "entries": [{"type": "camera", "id": "camera", "name": "Main Camera", "position": [0, 4, -9]})";
  for (const auto& e : entries) s += ",\n" + e;
  return s + "]}";
}

// The yaw of 10 and the 200 on the second link are read back from the built object in the
// clean-level test.
const char* kTwoLinks = R"([{"position": [0, 100]}, {"position": [0, 200], "yaw": 10}])";

// Spaces n links 10 apart, from 10 up to 10 * n. links(11) ends at 110, and with the finish the
// race has 12 points, one more than the 11-link reset holds.
std::string links(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::string(k ? ", " : "") + R"({"position": [0, )" + std::to_string(10 * k + 10) + "]}";
  return "[" + s + "]";
}

TEST(ActivityEntries, ABrokenActivityRefusesTheLevelNamingTheEntryAndTheField) {
  engine::set_log_quiet(true);
  // `entry` is the JSON put after the good race, and `expected` only has to occur somewhere in the
  // joined errors, so a row may quote just part of a message.
  struct Case {
    const char* what;
    std::string entry;
    std::string expected;
  };
  // Every row is parsed beside the good race "ok", number 2. The other race rows keep the defaults
  // "r1" and 1 so that they don't clash with it; only the duplicate-number row takes 2 on purpose.
  // The row without a panel text cuts the 13 characters of `, "text": "x"` at their first
  // occurrence, which is why the error names panels[0].
  const std::vector<Case> cases = {
      {"a link's position not numbers", race(R"([{"position": [0, 100]}, {"position": [0, "north"]}])"),
       "entry r1 (race): \"links[1].position\" must be a list of numbers (item 1 is a text)"},
      {"a link's field misspelt", race(R"([{"position": [0, 100], "yow": 90}])"), "entry r1 (race): unknown field \"links[0].yow\""},
      {"no finish", race(kTwoLinks, "", "r1", 1, false),
       "entry r1 (race): missing field \"finish\""},
      {"a race of no links", race("[]"), "entry r1 (race): \"links\" must be a list of 1..109 objects, not 0"},
      {"more links than the 11-link reset holds", race(links(11)),
       "entry r1 (race): an 11-link reset holds the links and the finish, at most 11; this race has 12"},
      {"a race given a name", race(kTwoLinks, R"(, "name": "Race9Icon")"),
       "entry r1 (race): \"name\" is not used: the race names its objects itself"},
      {"a gate width of 0", race(kTwoLinks, R"(, "width": 0)"), "entry r1 (race): \"width\" is 0, outside 4..100"},
      {"a coin out of range", R"({"type": "coin", "id": "k", "number": 31, "position": [0, 1, 0]})",
       "entry k (coin): \"number\" is 31, outside 1..30"},
      {"two races of one number", race(kTwoLinks, "", "r2", 2),
       "entry r2 (race): the race number 2 is also taken by acts.json: entry ok (race)"},
      {"two coins of one number",
       R"({"type": "coin", "id": "k1", "number": 7, "position": [0, 1, 0]}, {"type": "coin", "id": "k2", "number": 7, "position": [5, 1, 0]})",
       "entry k2 (coin): the coin number 7 is also taken by acts.json: entry k1 (coin)"},
      {"a coin far off the map", R"({"type": "coin", "id": "k", "number": 3, "position": [0, 1, 3e5]})",
       "entry k (coin): \"position\" holds 300000, outside -100000..100000"},
      {"the circuit's camera dangling", circuit("cam9", kGates),
       "entry c1 (circuit): \"camera\" refers to \"cam9\", which no entry has as its id"},
      {"a scenery spot's camera not a camera",
       std::string(R"({"type": "scenery_spot", "id": "s", "spot": "Wien", "caption": "C", "offer": [0, 0], "viewpoint": [0, 5],
           "camera": "info", "cameras": )") + kCams + "}, " + info(5),
       "entry s (scenery_spot): \"camera\" refers to \"info\", a info_point entry, not a camera"},
      {"more barriers than opening gates", circuit("camera", R"([{"position": [0, 1]}, {"position": [0, 2]}])"),
       "entry c1 (circuit): 0 gates open a barrier, but there are 1 barriers"},
      {"four info panels", info(4), "entry info (info_point): \"panels\" must be a list of 5 objects, not 4"},
      {"a panel without its text", info(5).replace(info(5).find(R"(, "text": "x")"), 13, ""),
       "entry info (info_point): missing field \"panels[0].text\""},
      {"a gantry for a speed the car does not read",
       R"({"type": "speed_trigger", "id": "Speed90A", "tag": "Speed90", "position": [0, 0]})",
       "the tag of a speed trigger is Speed80, Speed120, Speed140 or Speed200, not \"Speed90\""},
      {"a camera that pays by no band", R"({"type": "speed_camera", "id": "SpeedCameraA", "position": [0, 0]})",
       "entry SpeedCameraA (speed_camera): a speed camera pays by at least one of"},
  };
  {
    // Checks the pieces the rows lean on, the good race and a five-panel info point, before any
    // row is tried. If these were refused, every row would be refused too and prove nothing about
    // its own fault.
    const Level base = Level::parse("acts.json", level_of({race(kTwoLinks, "", "ok", 2), info(5)}), types());
    ASSERT_TRUE(base.ok()) << base.errors().front();  // the rows' only fault is their own
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The broken entry after a good one: the level is refused whole.
    const Level l = Level::parse("acts.json", level_of({race(kTwoLinks, "", "ok", 2), c.entry}), types());
    // A row that parses without errors ends the whole test here, while a wrong message below is
    // only recorded and the next rows still run.
    ASSERT_FALSE(l.ok());
    // All errors are joined because the expected one need not be the first or the only one
    // reported.
    std::string all;
    for (const auto& line : l.errors()) all += line + "\n";
    EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    // A fresh engine for each row, so that an object found below can't be left over from an
    // earlier one.
    engine::Engine e;
    Level copy = Level::parse("acts.json", level_of({race(kTwoLinks, "", "ok", 2), c.entry}), types());
    EXPECT_FALSE(copy.build(e));
    // Race2Icon would come from the good race, number 2. Its absence shows that a refused level
    // doesn't leave its valid entries half built.
    EXPECT_EQ(e.find("Race2Icon"), nullptr);
  }
}

TEST(ActivityEntries, ACleanLevelBuildsTheNamedObjectsWiredTogether) {
  engine::set_log_quiet(true);
  engine::Engine e;
  // Entries refer to each other by id: the coin's parent is "coins" and the cameras are "camera",
  // while the checks below find the same objects by their names, "Coins" and "Main Camera".
  // "resets": "both" is what puts the two reset components on the course.
  Level l = Level::parse(
      "acts.json",
      level_of({race(kTwoLinks, R"(, "resets": "both")"), circuit("camera", kGates),
                R"({"type": "object", "id": "coins", "name": "Coins"})",
                R"({"type": "coin", "id": "k7", "parent": "coins", "number": 7, "position": [3, 1.2, 4]})",
                std::string(R"({"type": "scenery_spot", "id": "s", "spot": "Budapest", "caption": "C", "offer": [0, 0],
                   "viewpoint": [0, 5], "camera": "camera", "cameras": )") + kCams + "}"}),
      types());
  ASSERT_TRUE(l.ok()) << l.errors().front();
  ASSERT_TRUE(l.build(e));

  // The race: its course in order, the finish last, only the first link out, both resets.
  engine::SceneObject* check1 = e.find("Race1Check1");
  // Links after the first are built inactive, so they are looked up with `true`, which includes
  // inactive objects.
  engine::SceneObject* check2 = e.find_all("Race1Check2", true).front();
  engine::SceneObject* finish = e.find_all("FinishRace1", true).front();
  ASSERT_NE(check1, nullptr);
  EXPECT_EQ(check1->get_component<Race1CheckPoints>()->Next.get(), check2);
  EXPECT_EQ(check2->get_component<Race1CheckPoints>()->Next.get(), finish);
  EXPECT_FALSE(check2->active_self());
  EXPECT_NEAR(check2->node().euler_angles().y, 10.0f, 1e-3f);
  // A link's position is a pair of ground coordinates, and its second number ends up as z: [0,
  // 200] gives z = 200.
  EXPECT_NEAR(check2->node().position().z, 200.0f, 1e-3f);
  engine::SceneObject* course = e.find_with_tag("Race1Triggers");
  ASSERT_NE(course, nullptr);
  // Checks are numbered from 1 and the finish follows the links, so with two links it is number 3.
  // In the longer reset the next slot, 4, must stay null.
  EXPECT_EQ(course->get_component<ResetCheckpoints>()->Check(3).get(), finish);
  EXPECT_EQ(course->get_component<ResetCheckpoints4>()->Check(3).get(), finish);
  EXPECT_EQ(course->get_component<ResetCheckpoints4>()->Check(4).get(), nullptr);
  for (const char* name : {"Race1Icon", "Race1Start", "Cam3Race1", "Race1Accept", "CloseRace1Finished", "Race1Double"})
    EXPECT_FALSE(e.find_all(name, true).empty()) << name;

  // The circuit: the gate that opens holds the barrier, the last gate is the last; the fly-bys
  // hand back to the level's camera.
  auto* quest = e.find("QuestCircuitRace1")->get_component<QuestCircuitRace1>();
  // The entry gave the id "camera"; after the build the quest must hold the object itself.
  EXPECT_EQ(quest->CameraVKT.get(), e.find("Main Camera"));
  // Gates are numbered from 1 in the order of the list, and inactive ones are found as well.
  auto gate = [&](int k) { return e.find_all("CircuitGate" + std::to_string(k), true).front()->get_component<Checkpoints>(); };
  // Barriers have their own count: the first barrier is AcessDenied1 although it is the second
  // gate that opens it.
  EXPECT_EQ(gate(2)->AcessDenied.get(), e.find("AcessDenied1"));
  EXPECT_FALSE(gate(1)->acessdenied);
  // No field in the entry marks the last gate; the flag follows from its place at the end of the
  // list.
  EXPECT_TRUE(gate(3)->lastcheckpoint);
  EXPECT_FALSE(gate(2)->lastcheckpoint);

  // The coin is named and tagged after its number, under its group.
  engine::SceneObject* coin = e.find_with_tag("coin7");
  // Both tag and name come from the number 7, not from the entry's id "k7".
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name(), "coin7");
  EXPECT_EQ(coin->node().parent(), &e.find("Coins")->node());
  EXPECT_EQ(e.find("BudapestScenery")->get_component<BudapestScenery>()->CameraVKT.get(), e.find("Main Camera"));

  // The HUD parts the activities share exist once, on the canvas made for a level tried alone.
  EXPECT_EQ(e.find_all("timeleft", true).size(), 1u);
  // Inactive objects are counted too, so a hidden duplicate made by a second activity would also
  // fail this.
  EXPECT_EQ(e.find_all("Minimap", true).size(), 1u);
  EXPECT_NE(e.find_with_tag("CanvasVKT"), nullptr);
}

// The gates a course is driven through (the race's links and finish, the circuit's gates) glow in
// their own colour, so that they stand out by night too, when the lamps leave the road between
// them dark; the other markers keep the lit look.
TEST(ActivityEntries, TheGatesOfACourseGlow) {
  engine::set_log_quiet(true);
  engine::Engine e;
  Level l = Level::parse("acts.json", level_of({race(kTwoLinks), circuit("camera", kGates)}), types());
  ASSERT_TRUE(l.ok()) << l.errors().front();
  ASSERT_TRUE(l.build(e));
  // Gathers the materials of the named object and its children, inactive ones included, since
  // Race1Check2 starts inactive. Renderers without a material are skipped. The pointers don't own
  // anything, so they are used only while the engine is alive.
  auto looks = [&](const char* name) {
    std::vector<const engine::Material*> out;
    for (engine::Renderer* r : e.find_all(name, true).front()->get_components_in_children<engine::Renderer>(true))
      if (r->material()) out.push_back(r->material().get());
    return out;
  };
  for (const char* gate : {"Race1Check1", "Race1Check2", "FinishRace1", "CircuitGate1", "CircuitGate3"}) {
    SCOPED_TRACE(gate);
    const auto parts = looks(gate);
    // Without this minimum an empty list would skip the loop below and the gate would pass
    // unchecked.
    ASSERT_GE(parts.size(), 3u);  // two posts and the banner
    for (const engine::Material* m : parts) {
      EXPECT_EQ(m->look, engine::MaterialLook::Emissive) << m->name;
      // The sum of the channels is tested so that any hue will do: (1, 0, 0) passes, while an
      // emissive look with black emission fails.
      EXPECT_GT(m->emission.r + m->emission.g + m->emission.b, 0.9f) << m->name;
    }
  }
  // The counterpart of the check above: it fails if the glow is given to every marker instead of
  // just the gates.
  for (const engine::Material* m : looks("Race1Icon")) EXPECT_EQ(m->look, engine::MaterialLook::Lit) << m->name;
}

}  // namespace
