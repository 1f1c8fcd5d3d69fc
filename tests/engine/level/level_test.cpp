// Level files: what refuses a level (every problem named by file, entry and what), that a refused
// level builds nothing, how a good one is built (names, tags, parents, links, a game layer's own
// type), and the static geometry merged per chunk with its colliders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene_object.h"
#include "engine/level/level.h"
#include "engine/level/standard/standard.h"
#include "engine/physics/collider.h"
#include "engine/physics/queries.h"
#include "engine/platform/log.h"
#include "engine/render/renderer.h"

using namespace engine;
namespace fs = std::filesystem;
using engine::level::Level;
using engine::level::Registry;

namespace {

// The standard types and one game type, "coin", which refers to a marker and asks for a value.
Registry& types() {
  // One registry serves the whole run: it is filled on the first call and handed out by reference,
  // so a type added through that reference would show in later tests too.
  static Registry r = [] {
    Registry t;
    level::register_standard_types(t);
    // A type comes in two stages. The reader takes the fields out of the entry while the level is
    // read, which is when problems are found, and returns a step that runs only when the level is
    // built. The step captures copies of the values and does not touch the entry.
    t.add("coin", [](level::Entry& e) -> level::BuildStep {
      // Only whole numbers from 1 to 1000 pass; the table below gives 2.5 and expects the level to
      // be refused.
      const int value = e.integer("value", 1, 1000);
      // Each reference names the entry type it must lead to, so an id that exists but belongs to
      // another type is refused as well. Both fields may be left out, as c2 does in the build
      // test.
      const std::string next = e.ref("next", "coin", "");
      const std::string home = e.ref("home", "marker", "");
      return [value, next, home](level::Build& b, SceneObject& self) {
        // The value becomes a local x, which lets a test read it back from the object's place:
        // value 3 under a parent at x = 100 ends at 103.
        self.node().set_local_position({static_cast<float>(value), 0, 0});
        // A link step sees every entry's object, also those built later.
        b.link([&self, next](level::Build& bb) {
          // Without a target the tag stays as it was. With one, the tag from the level file is
          // overwritten, which shows that link steps run after tags are set.
          if (SceneObject* n = bb.object(next)) self.set_tag("links " + n->name());
        });
        (void)home;
      };
    });
    return t;
  }();
  return r;
}

// Gives each test an empty log and a folder of its own for the level files it writes, and removes
// the folder when the test ends, also after a failed ASSERT, which only leaves the test body.
struct LevelDir : ::testing::Test {
  LevelDir() {
    set_log_quiet(true);
    clear_log();
    // The process id and the test name keep tests apart when several run at once in separate
    // processes.
    dir = fs::temp_directory_path() / ("dt_level_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  ~LevelDir() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any read. Writing a name again replaces its text, which the table of refusals relies
    // on.
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
  Level read(const std::string& name) { return Level::read((dir / name).string(), types()); }
  fs::path dir;
};

// Puts one error on each line, for searching and for failure messages; a level without errors
// gives an empty text.
std::string joined(const Level& l) {
  std::string s;
  for (const auto& e : l.errors()) s += e + "\n";
  return s;
}

// A bare member without outer braces, so that it can be spliced into a larger object. It defines
// "grey" alone, so any other material name in such a level is unknown.
const char* kMaterials = R"("materials": {"grey": {"colour": [0.5, 0.5, 0.5]}})";

// Wraps the text of zero or more comma-separated entries in an otherwise valid level, so that a
// refusal comes from the entries. The text is not checked: "42" gives "entries": [42], which is
// how the case of an entry that is no object is made.
std::string level_with(const std::string& entries) {
  return std::string(R"({"format": 1, "name": "T", )") + kMaterials + R"(, "entries": [)" + entries + "]}";
}

struct Refusal {
  const char* what;
  std::string file_text;
  std::string expected;  // a part of one error line, after the file name
};

// Each case writes a level with one kind of mistake and looks for its message. An entry is named
// by its id and type where they are known, otherwise by its index, as in "entry #0".
TEST_F(LevelDir, EachKindOfProblemRefusesTheLevelNamingFileEntryAndWhat) {
  // A valid entry for cases that need a second one: it stands beside the coins with bad
  // references, and given twice it makes the duplicate id.
  const std::string good = R"({"type": "marker", "id": "spawn", "position": [0, 0, 0]})";
  const std::vector<Refusal> cases = {
      {"syntax error", R"({"format": 1, "entries": [ {"type": "marker",, } ]})", "level.json: parse error at line 1"},
      {"not an object", "[1, 2]", "level.json: the level must be a JSON object"},
      {"wrong format", R"({"format": 2, "entries": []})", "level.json: \"format\" must be 1"},
      {"entries not a list", R"({"format": 1, "entries": {}})", "level.json: \"entries\" must be a list"},
      {"unknown top-level field", R"({"format": 1, "entries": [], "entires": []})", "level.json: unknown field \"entires\""},
      {"entry not an object", level_with("42"), "level.json: entry #0: is a number, not an object"},
      {"no type", level_with(R"({"id": "a"})"), "level.json: entry a: missing field \"type\""},
      {"unknown type", level_with(R"({"type": "volcano", "id": "v"})"), "entry v (volcano): unknown entry type \"volcano\""},
      {"missing field", level_with(R"({"type": "box", "id": "b", "position": [0, 0, 0], "material": "grey"})"),
       "entry b (box): missing field \"size\""},
      {"wrong JSON type", level_with(R"({"type": "box", "id": "b", "position": [0, 0, 0], "size": "big", "material": "grey"})"),
       "entry b (box): \"size\" must be a list of 3 numbers"},
      {"wrong type of flag", level_with(R"({"type": "trigger", "id": "t", "position": [0, 0, 0], "size": [1, 1, 1], "active": "yes"})"),
       "entry t (trigger): \"active\" must be true or false, not a text"},
      {"out of range", level_with(R"({"type": "disc", "id": "d", "position": [0, 0, 0], "radius": -1, "height": 1, "material": "grey"})"),
       "entry d (disc): \"radius\" is -1, outside 0.001..10000"},
      {"not a whole number", level_with(R"({"type": "coin", "id": "c", "value": 2.5})"),
       "entry c (coin): \"value\" must be a whole number, not 2.5"},
      {"infinite number", level_with(R"({"type": "marker", "id": "m", "position": [0, 1e999, 0]})"),
       "level.json: number overflow parsing '1e999'"},
      {"position too far", level_with(R"({"type": "marker", "id": "m", "position": [0, 0, 2e6]})"),
       "entry m (marker): \"position\" holds 2e+06, outside -100000..100000"},
      {"unknown field", level_with(R"({"type": "marker", "id": "m", "postion": [0, 0, 0], "position": [0, 0, 0]})"),
       "entry m (marker): unknown field \"postion\""},
      {"unknown material", level_with(R"({"type": "box", "id": "b", "position": [0, 0, 0], "size": [1, 1, 1], "material": "gold"})"),
       "entry b (box): \"material\" names the material \"gold\", which the level does not define"},
      {"bad colour", R"({"format": 1, "materials": {"m": {"colour": [2, 0, 0]}}, "entries": []})",
       "level.json: material \"m\": \"colour\" holds a value outside 0..1"},
      {"too few points", level_with(R"({"type": "road", "id": "r", "points": [[0, 0]], "width": 8, "material": "grey"})"),
       "entry r (road): \"points\" must be a list of at least 2 points"},
      {"dangling reference", level_with(good + R"(, {"type": "coin", "id": "c", "value": 5, "next": "c9"})"),
       "entry c (coin): \"next\" refers to \"c9\", which no entry has as its id"},
      {"reference to the wrong type", level_with(good + R"(, {"type": "coin", "id": "c", "value": 5, "home": "c"})"),
       "entry c (coin): \"home\" refers to \"c\", a coin entry, not a marker"},
      {"dangling parent", level_with(R"({"type": "object", "id": "o", "parent": "nowhere"})"),
       "entry o (object): \"parent\" refers to \"nowhere\", which no entry has as its id"},
      {"circle of parents", level_with(R"({"type": "object", "id": "a", "parent": "b"}, {"type": "object", "id": "b", "parent": "a"})"),
       "entry a (object): \"parent\" makes a circle of parents"},
      {"id used twice", level_with(good + ", " + good), "entry spawn (marker): the id \"spawn\" is also used by"},
      {"choice not offered", level_with(R"({"type": "trigger", "id": "t", "position": [0, 0, 0], "shape": "cone"})"),
       "entry t (trigger): \"shape\" is \"cone\", not one of box, sphere"},
      {"missing include", R"({"format": 1, "include": ["gone.json"], "entries": []})", "gone.json: cannot be read"},
      {"include outside the folder", R"({"format": 1, "include": ["../x.json"], "entries": []})",
       "level.json: include \"../x.json\" must be a .json file beside it or below it"},
      {"include of itself", R"({"format": 1, "include": ["level.json"], "entries": []})",
       "level.json: include \"level.json\" includes itself"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    write("level.json", c.file_text);
    const Level l = read("level.json");
    EXPECT_FALSE(l.ok());
    // The expected text may stand anywhere in the list, so a case may report further errors beside
    // its own.
    EXPECT_NE(joined(l).find(c.expected), std::string::npos) << "errors:\n" << joined(l);
    // Every line names the file it comes from.
    for (const auto& e : l.errors()) EXPECT_NE(e.find(".json"), std::string::npos) << e;
  }
}

TEST_F(LevelDir, AProblemInAnIncludedFileNamesThatFileAndEveryProblemIsListed) {
  // Two independent mistakes in one file: a position with two numbers, and a size of 0 on the y
  // axis. Both must be listed, so reading cannot stop at the first.
  write("city.json", level_with(R"({"type": "marker", "id": "m1", "position": [0, 0]},
                                  {"type": "box", "id": "b1", "position": [0, 0, 0], "size": [1, 0, 1], "material": "grey"})"));
  write("main.json", R"({"format": 1, "include": ["city.json"], "entries": [
      {"type": "marker", "id": "spawn", "position": [1, 2, 3]}, {"type": "lamp", "id": "x"}]})");
  const Level l = read("main.json");
  // An ASSERT, because front() below needs a list that is not empty.
  ASSERT_FALSE(l.ok());
  const std::string all = joined(l);
  // rfind with start 0 can match only at the beginning, so this checks that the first error starts
  // with the included file: its problems come before those of the file that includes it.
  EXPECT_EQ(l.errors().front().rfind("city.json: entry m1", 0), 0u) << all;
  EXPECT_NE(all.find("city.json: entry m1 (marker): \"position\" must be a list of 3 numbers"), std::string::npos) << all;
  EXPECT_NE(all.find("city.json: entry b1 (box): \"size\" must be above 0 on every axis"), std::string::npos) << all;
  EXPECT_NE(all.find("main.json: entry x (lamp): unknown entry type \"lamp\""), std::string::npos) << all;
  // Two from city.json and one from main.json; the valid "spawn" adds nothing and no mistake is
  // reported twice.
  EXPECT_EQ(l.errors().size(), 3u) << all;
}

TEST_F(LevelDir, ARefusedLevelBuildsNothingAndSendsTheGameToTheMainMenu) {
  // Nine good entries and one bad one at the end: not one object may appear.
  std::string entries;
  // Each entry ends in a comma, so the bad one can be appended directly. With "merge" off, each
  // box would get its own renderer if it were built.
  for (int i = 0; i < 9; ++i)
    entries += R"({"type": "box", "id": "b)" + std::to_string(i) +
               R"(", "position": [0, 0, 0], "size": [1, 1, 1], "material": "grey", "merge": false}, )";
  // The fault comes last on purpose: a builder that made objects while still checking would have
  // made nine by the time it got here.
  entries += R"({"type": "marker", "id": "late", "position": [0, 0, "x"]})";
  write("level.json", level_with(entries));
  Engine e;
  Level l = read("level.json");
  ASSERT_FALSE(l.ok());
  EXPECT_FALSE(l.build(e));
  EXPECT_TRUE(e.objects().empty());
  // build() only returns false; reporting is left to refuse(), which logs the errors and asks for
  // a scene load. No frame runs afterwards, so the load is still pending when it is checked.
  l.refuse(e);
  EXPECT_TRUE(log_contains(l.errors().front(), LogLevel::Error));
  EXPECT_TRUE(log_contains("Level level.json refused.", LogLevel::Error));
  EXPECT_TRUE(e.scene_load_pending());
}

TEST_F(LevelDir, EntriesBuildNamedTaggedUnderTheirParentsAndLinkStepsSeeLaterEntries) {
  // The first coin names a parent and a next coin that both come later in the file, so neither
  // link may depend on the order of entries.
  write("level.json", level_with(R"(
      {"type": "coin", "id": "c1", "name": "Coin1", "tag": "Coin", "value": 3, "next": "c2", "parent": "holder"},
      {"type": "object", "id": "holder", "name": "Coins", "position": [100, 0, 0]},
      {"type": "coin", "id": "c2", "name": "Coin2", "value": 4, "active": false},
      {"type": "marker", "name": "SpawnCar", "position": [43, 0.6, 0], "yaw": 90})"));
  Engine e;
  Level l = read("level.json");
  ASSERT_TRUE(l.ok()) << joined(l);
  ASSERT_TRUE(l.build(e));
  SceneObject* c1 = e.find("Coin1");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->node().parent(), &e.find("Coins")->node());
  EXPECT_NEAR(c1->node().position().x, 103.0f, 1e-4f);  // its value, from its parent's place
  EXPECT_EQ(c1->tag(), "links Coin2");
  // The level looks objects up by entry id, the engine by object name, so "c2" and "Coin2" lead to
  // the same object.
  EXPECT_EQ(l.object("c2")->name(), "Coin2");
  EXPECT_FALSE(l.object("c2")->active_self());
  // An entry without an id still gets its object, named after its "name".
  SceneObject* spawn = e.find("SpawnCar");
  ASSERT_NE(spawn, nullptr);
  EXPECT_NEAR(spawn->node().euler_angles().y, 90.0f, 1e-3f);
}

// Uses a registry of its own, so the clash leaves the shared one from types() untouched.
TEST(LevelRegistry, ATypeRegisteredTwiceIsRefusedAndTheFirstReaderKept) {
  set_log_quiet(true);
  Registry r;
  level::register_standard_types(r);
  EXPECT_FALSE(r.add("box", [](level::Entry&) { return level::BuildStep{}; }));
  EXPECT_TRUE(log_contains("Level entry type \"box\" is registered twice.", LogLevel::Error));
}

// --- static geometry merged per chunk ---

struct Merged : LevelDir {
  // Counts objects that carry a renderer, which is how the tests see merging: pieces merged into
  // one mesh count once, while each unmerged piece adds one.
  int count_renderers(Engine& e) {
    int n = 0;
    for (const auto& o : e.objects()) n += o->get_component<Renderer>() ? 1 : 0;
    return n;
  }
};

TEST_F(Merged, ThousandsOfPiecesBecomeOneMeshPerChunkAndMaterialAndCollideAsBefore) {
  // Two roads of 300 m with dashes every 8 m, and twenty solid buildings in a row: two chunks
  // across (128 m), two materials of geometry and one of buildings.
  std::string entries = R"(
      {"type": "road", "id": "r1", "points": [[-150, 10], [150, 10]], "width": 12, "material": "grey", "marking": "white"},
      {"type": "road", "id": "r2", "points": [[-150, 40], [150, 40]], "width": 12, "material": "grey", "marking": "white"})";
  // Centres run from x = -95 to 95 in steps of 10 and each building is 8 m wide, which leaves gaps
  // of 2 m. None crosses x = 0, where two chunks meet.
  for (int i = 0; i < 20; ++i)
    entries += R"(, {"type": "building", "name": "Building", "at": [)" + std::to_string(-95 + i * 10) +
               R"(, 80], "footprint": [8, 8], "height": 12, "material": "brick"})";
  // Written out in full because level_with() defines only "grey" and this level needs three
  // materials.
  write("level.json", R"({"format": 1, "materials": {"grey": {"colour": [0.2, 0.2, 0.2]},
      "white": {"colour": [1, 1, 1]}, "brick": {"colour": [0.7, 0.3, 0.2]}}, "entries": [)" + entries + "]}");
  Engine e;
  Level l = read("level.json");
  ASSERT_TRUE(l.ok()) << joined(l);
  ASSERT_TRUE(l.build(e));
  // Chunks -2..1 along x hold road and dashes; the buildings span chunks -1 and 0.
  EXPECT_LE(count_renderers(e), 4 * 2 + 2);
  // The lower bound guards against merging too much: a single mesh for the whole level would pass
  // the upper bound alone.
  EXPECT_GE(count_renderers(e), 6);
  // Every entry still has its named object; the buildings keep no collider of their own.
  EXPECT_EQ(e.find_all("Building").size(), 20u);
  EXPECT_EQ(e.find("Building")->get_component<Collider>(), nullptr);
  // The merged colliders stop a ray where each building's wall is, and nowhere between them.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    RaycastHit hit;
    const float x = -95.0f + i * 10;
    // The ray runs along +z at half the building's height and over both roads. The footprint is 8
    // m deep around z = 80, so the near wall is at 80 - 4 = 76 and faces back along -z.
    ASSERT_TRUE(raycast({x, 6, 0}, {0, 0, 1}, hit, 200.0f));
    EXPECT_NEAR(hit.point.z, 76.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    RaycastHit down;
    ASSERT_TRUE(raycast({x, 50, 80}, {0, -1, 0}, down, 100.0f));
    EXPECT_NEAR(down.point.y, 12.0f, 1e-3f);
  }
  RaycastHit gap;
  // x = -90 lies midway between the buildings centred at -95 and -85, whose walls end at -91 and
  // -89. A collider merged into one box around the row would be hit here.
  EXPECT_FALSE(raycast({-90, 6, 0}, {0, 0, 1}, gap, 200.0f));
  // Roads and dashes do not collide (the ground under them does), as before.
  RaycastHit road;
  // This level has no ground entry, so a ray from y = 5 down to -5 on the centre line of the first
  // road could only hit the road itself.
  EXPECT_FALSE(raycast({0, 5, 10}, {0, -1, 0}, road, 10.0f));
}

TEST_F(Merged, UnmergedPiecesKeepTheirOwnObjectRendererAndCollider) {
  write("level.json", level_with(R"(
      {"type": "box", "name": "Crash Wall", "position": [0, 1.5, 20], "size": [20, 3, 1], "material": "grey", "solid": true, "merge": false},
      {"type": "road", "name": "Road", "points": [[0, -100], [0, 100]], "width": 12, "y": 0.01, "material": "grey", "merge": false},
      {"type": "road", "name": "Bend", "points": [[200, 0], [200, 50], [250, 50]], "width": 10, "material": "grey", "merge": false})"));
  Engine e;
  Level l = read("level.json");
  ASSERT_TRUE(l.ok()) << joined(l);
  ASSERT_TRUE(l.build(e));
  // With every entry opted out of merging, the object that holds merged chunks is not made at all.
  EXPECT_EQ(e.find("Static Geometry"), nullptr);
  SceneObject* wall = e.find("Crash Wall");
  ASSERT_NE(wall->get_component<BoxCollider>(), nullptr);
  ASSERT_NE(wall->get_component<Renderer>(), nullptr);
  EXPECT_EQ(wall->get_component<Renderer>()->material()->name, "grey");
  RaycastHit hit;
  ASSERT_TRUE(raycast({0, 1, 0}, {0, 0, 1}, hit, 100.0f));
  // The wall is 1 m thick around z = 20, so its near face is at 19.5.
  EXPECT_NEAR(hit.point.z, 19.5f, 1e-3f);
  EXPECT_EQ(&hit.collider->object(), wall);
  const auto& road = e.find("Road")->get_component<MeshHolder>()->shared_mesh();
  // The road runs along z from -100 to 100, so its width of 12 shows on the x axis, and its "y" of
  // 0.01 is the height of the surface.
  EXPECT_NEAR(road->bounds().size().x, 12.0f, 1e-4f);
  EXPECT_NEAR(road->bounds().size().z, 200.0f, 1e-4f);
  EXPECT_NEAR(road->bounds().max.y, 0.01f, 1e-5f);
  // A right-angle bend keeps its width through the corner: the outer mitre point is the corner
  // of the two edges, 5 m out on both axes, and every face looks up.
  const auto& bend = e.find("Bend")->get_component<MeshHolder>()->shared_mesh();
  // The first leg runs along x = 200 and the second along z = 50, each 5 m to either side, so the
  // outer corner is at (195, 55). The ends at z = 0 and x = 250 are cut square and not extended.
  EXPECT_NEAR(bend->bounds().min.x, 195.0f, 1e-3f);
  EXPECT_NEAR(bend->bounds().max.z, 55.0f, 1e-3f);
  EXPECT_NEAR(bend->bounds().max.x, 250.0f, 1e-3f);
  EXPECT_NEAR(bend->bounds().min.z, 0.0f, 1e-3f);
  for (std::size_t i = 0; i + 2 < bend->indices.size(); i += 3) {
    const Vec3 a = bend->vertices[bend->indices[i]], b = bend->vertices[bend->indices[i + 1]],
               c = bend->vertices[bend->indices[i + 2]];
    // A positive y means the corners run counter-clockwise seen from above. A triangle without
    // area gives 0 and fails too.
    EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << i / 3;
  }
  RaycastHit on_bend;
  EXPECT_FALSE(raycast({200, 5, 50}, {0, -1, 0}, on_bend, 10.0f)) << "a road collides only when solid";
}

TEST_F(Merged, WhatStartsHiddenIsNeverMergedSoThatItCanShowLater) {
  // A gate that an activity opens: a building that starts inactive, and a box under a parent that
  // starts inactive. Merged into a chunk they could never be hidden.
  write("level.json", level_with(R"(
      {"type": "building", "id": "gate", "name": "Gate", "at": [0, 20], "footprint": [8, 2], "height": 4, "material": "grey", "active": false},
      {"type": "object", "id": "props", "name": "Props", "active": false},
      {"type": "box", "id": "crate", "name": "Crate", "parent": "props", "position": [10, 0.5, 0], "size": [1, 1, 1], "material": "grey"})"));
  Engine e;
  Level l = read("level.json");
  ASSERT_TRUE(l.ok()) << joined(l);
  ASSERT_TRUE(l.build(e));
  // Nothing here may be merged: the gate is inactive itself, the crate only through its parent, so
  // the choice has to look up the chain of parents.
  EXPECT_EQ(e.find("Static Geometry"), nullptr);
  for (const char* id : {"gate", "crate"}) {
    SCOPED_TRACE(id);
    EXPECT_NE(l.object(id)->get_component<Renderer>(), nullptr);
    EXPECT_FALSE(l.object(id)->active_in_hierarchy());
  }
  RaycastHit hit;
  // The hidden gate must not stop the ray either. The crate stands at x = 10, clear of its path.
  EXPECT_FALSE(raycast({0, 2, 0}, {0, 0, 1}, hit, 100.0f));
  l.object("gate")->set_active(true);
  // One frame runs between showing the gate and casting again. The gate is 2 m deep around z = 20,
  // so its near wall is met at 19.
  e.frame(0.02f);
  ASSERT_TRUE(raycast({0, 2, 0}, {0, 0, 1}, hit, 100.0f));
  EXPECT_NEAR(hit.point.z, 19.0f, 1e-3f);
}

}  // namespace
