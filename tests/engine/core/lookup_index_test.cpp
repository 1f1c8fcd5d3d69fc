// Tag and type look-ups answer from indexes the engine keeps as objects come, go, change tag and
// switch on and off. Each answer is checked against a scan of the test's own record of what it
// made, after every step of a long mixed run, so an index that misses a change shows up at the
// step that caused it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scenes.h"

using namespace engine;

namespace {

struct Part : Component {};
struct Wheel : Part {};  // a Part too: look-ups of Part find it
struct Lamp : Component {};
// Something a component may also be that is not a component (look-ups cast across to it).
struct Glowing {
  virtual ~Glowing() = default;
};
struct Neon : Lamp, Glowing {};

struct Drawn : Component {
  static inline std::vector<std::string> calls;
  void on_interface() override { calls.push_back(name()); }
};

// What the test made, in creation order, so that it can work out every answer by itself.
struct Record {
  std::vector<Ref<SceneObject>> objects;
  std::vector<Ref<Component>> components;

  std::vector<SceneObject*> tagged(const std::string& tag) const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects)
      if (o && o->tag() == tag && o->active_in_hierarchy()) out.push_back(o.get());
    return out;
  }
  template <class T> std::vector<T*> of(bool include_inactive) const {
    std::vector<T*> out;
    for (const auto& c : components)
      if (c && !c->being_destroyed() && (include_inactive || c->object().active_in_hierarchy()))
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
};

template <class T> void expect_same(const Engine& e, const Record& r, const std::string& step) {
  for (bool inactive : {false, true}) {
    SCOPED_TRACE(step + (inactive ? " (inactive too)" : ""));
    const std::vector<T*> want = r.of<T>(inactive);
    EXPECT_EQ(e.find_components<T>(inactive), want);
    EXPECT_EQ(e.find_component<T>(inactive), want.empty() ? nullptr : want.front());
    std::vector<T*> walked;
    e.for_each_component<T>([&](T& t) { walked.push_back(&t); }, inactive);
    EXPECT_EQ(walked, want);
  }
}

void expect_all_same(const Engine& e, const Record& r, const std::string& step) {
  for (const char* tag : {"Untagged", "Red", "Blue"}) {
    SCOPED_TRACE(step + ", tag " + tag);
    const auto want = r.tagged(tag);
    EXPECT_EQ(e.find_all_with_tag(tag), want);
    EXPECT_EQ(e.find_with_tag(tag), want.empty() ? nullptr : want.front());
  }
  expect_same<Part>(e, r, step);
  expect_same<Wheel>(e, r, step);
  expect_same<Lamp>(e, r, step);
  expect_same<Glowing>(e, r, step);
}

}  // namespace

// A seeded run of a few hundred steps of every kind of change; the look-ups must agree with the
// record after each one. Part is asked for from the start, Lamp only from the middle on, so both
// the kept-up index and the one built late from the scene are covered.
TEST(LookupIndex, AgreesWithAScanThroughAMixedRunOfChanges) {
  Engine e;
  Record r;
  std::mt19937 rng(12);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  auto live_object = [&]() -> SceneObject* {
    std::vector<SceneObject*> live;
    for (auto& o : r.objects)
      if (o && !o->marked_for_destroy()) live.push_back(o.get());
    return live.empty() ? nullptr : live[pick(live.size())];
  };
  const char* tags[] = {"Untagged", "Red", "Blue"};
  (void)e.find_components<Part>();
  for (int step = 0; step < 400; ++step) {
    const std::string what = "step " + std::to_string(step);
    if (step == 200) (void)e.find_components<Lamp>();
    switch (pick(9)) {
      case 0:
      case 1: {  // a new object, under another one now and then
        SceneObject* parent = pick(3) == 0 ? live_object() : nullptr;
        auto& o = e.create_object("O" + std::to_string(step), parent);
        if (pick(2)) o.set_tag(tags[pick(3)]);
        r.objects.push_back(&o);
        break;
      }
      case 2:
      case 3: {  // a component on an object made earlier: later in creation order than the rest
        if (SceneObject* o = live_object()) {
          Component* c = nullptr;
          switch (pick(4)) {
            case 0: c = &o->add_component<Part>(); break;
            case 1: c = &o->add_component<Wheel>(); break;
            case 2: c = &o->add_component<Lamp>(); break;
            default: c = &o->add_component<Neon>(); break;
          }
          r.components.push_back(c);
        }
        break;
      }
      case 4:
        if (SceneObject* o = live_object()) o->set_tag(tags[pick(3)]);
        break;
      case 5:
        if (SceneObject* o = live_object()) o->set_active(!o->active_self());
        break;
      case 6:
        if (SceneObject* o = live_object(); o && pick(3) == 0) e.destroy(*o);
        break;
      case 7:
        if (SceneObject* o = live_object(); o && !o->components().empty())
          e.destroy(*o->components()[pick(o->components().size())]);
        break;
      default:
        e.frame(1.0f / 60);
        break;
    }
    expect_all_same(e, r, what);
    if (testing::Test::HasFailure()) return;  // the first step that disagrees says it all
  }
}

// Destruction and scene loads: a destroyed component or object is found until the end of its
// frame and never after; a load drops every object of the old scene from the indexes and keeps
// those kept across loads.
TEST(LookupIndex, DestructionAndSceneLoadsLeaveNothingBehind) {
  SceneRegistry::instance().add(910, "index-a", [](Engine& e) {
    auto& o = e.create_object("Built");
    o.set_tag("Red");
    o.add_component<Wheel>();
  });
  SceneRegistry::instance().add(911, "index-b", [](Engine& e) { e.create_object("Other").set_tag("Blue"); });
  Engine e;
  ASSERT_TRUE(e.load_scene_now(910));
  auto& kept = e.create_object("Kept");
  kept.set_tag("Red");
  auto& kept_lamp = kept.add_component<Lamp>();
  e.keep_across_loads(kept);
  SceneObject* built = e.find("Built");
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(e.find_all_with_tag("Red"), (std::vector<SceneObject*>{built, &kept}));
  EXPECT_EQ(e.find_components<Part>().size(), 1u);

  e.destroy(*built->get_component<Wheel>());
  EXPECT_EQ(e.find_components<Part>().size(), 1u) << "destruction waits for the end of the frame";
  e.frame(1.0f / 60);
  EXPECT_TRUE(e.find_components<Part>().empty());
  EXPECT_EQ(built->get_component<Wheel>(), nullptr);

  e.load_scene(911);
  e.frame(1.0f / 60);
  EXPECT_EQ(e.find_all_with_tag("Red"), (std::vector<SceneObject*>{&kept}));
  EXPECT_EQ(e.find_with_tag("Blue"), e.find("Other"));
  EXPECT_EQ(e.find_components<Lamp>(), (std::vector<Lamp*>{&kept_lamp}));
  // A fresh object reuses nothing of the old ones' places in the indexes.
  auto& fresh = e.create_object("Fresh");
  fresh.set_tag("Red");
  EXPECT_EQ(e.find_all_with_tag("Red"), (std::vector<SceneObject*>{&kept, &fresh}));
}

// on_interface reaches only started, active and enabled components that have one, in creation
// order; switching one off and on again takes it out of the pass and back.
TEST(LookupIndex, InterfacePassCallsOnlyLiveComponentsThatDrawAnInterface) {
  Engine e;
  Drawn::calls.clear();
  auto& a = e.create_object("A");
  a.add_component<Drawn>();
  a.add_component<Part>();  // no interface of its own
  auto& b = e.create_object("B");
  auto& b_drawn = b.add_component<Drawn>();
  e.run_interface();
  EXPECT_TRUE(Drawn::calls.empty()) << "nothing has started before the first frame";
  e.frame(1.0f / 60);
  auto& late = e.create_object("Late");
  late.add_component<Drawn>();  // enabled, not yet started
  e.run_interface();
  EXPECT_EQ(Drawn::calls, (std::vector<std::string>{"A", "B"}));

  Drawn::calls.clear();
  a.set_active(false);
  b_drawn.set_enabled(false);
  e.frame(1.0f / 60);
  e.run_interface();
  EXPECT_EQ(Drawn::calls, (std::vector<std::string>{"Late"}));

  Drawn::calls.clear();
  a.set_active(true);
  b_drawn.set_enabled(true);
  e.run_interface();
  EXPECT_EQ(Drawn::calls, (std::vector<std::string>{"A", "B", "Late"}));
}
