// The lifecycle order, destruction at the end of the frame, Ref<T>, activation and tag look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {
std::vector<std::string> g_events;

struct Probe : Behaviour {
  std::string id;
  explicit Probe(std::string i) : id(std::move(i)) {}
  void on_create() override { g_events.push_back(id + ".create"); }
  void on_enable() override { g_events.push_back(id + ".enable"); }
  void on_start() override { g_events.push_back(id + ".start"); }
  void on_frame() override { g_events.push_back(id + ".frame"); }
  void on_disable() override { g_events.push_back(id + ".disable"); }
  void on_destroy() override { g_events.push_back(id + ".destroy"); }
};

// Looks for its partner when created: it must already exist with its components.
struct Finder : Behaviour {
  std::string found;
  void on_create() override {
    SceneObject* other = find_object("B");
    found = other && other->get_component<Probe>() ? "found" : "missing";
  }
};

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { g_events.clear(); }
  Engine e;
  void frame() { e.frame(1.0f / 60.0f); }
};
}  // namespace

TEST_F(Lifecycle, SpawnCreatesAllBeforeEnablingAndStartsNextFrame) {
  Template t{"Pair", [](SceneObject& root) {
               root.add_component<Probe>("A");
               root.add_component<Finder>();
               auto& b = create_object("B", &root);
               b.add_component<Probe>("B");
             }};
  SceneObject& root = e.spawn(t, {0, 0, 0}, Quat{1, 0, 0, 0});
  EXPECT_EQ(root.get_component<Finder>()->found, "found");
  EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "B.create", "A.enable", "B.enable"}));
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A.create", "B.create", "A.enable", "B.enable", "A.start",
                                                "B.start", "A.frame", "B.frame"}));
}

TEST_F(Lifecycle, ObjectCreatedInactiveIsCreatedOnFirstActivationOnly) {
  auto& o = e.create_object("O");
  o.set_active(false);
  o.add_component<Probe>("P");
  frame();
  EXPECT_TRUE(g_events.empty());
  o.set_active(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"P.create", "P.enable"}));
  o.set_active(false);
  o.set_active(true);
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"P.create", "P.enable", "P.disable", "P.enable", "P.start",
                                                "P.frame"}));
}

TEST_F(Lifecycle, ChildOfInactiveParentWaitsForTheParent) {
  auto& parent = e.create_object("Parent");
  parent.set_active(false);
  auto& child = e.create_object("Child", &parent);
  child.add_component<Probe>("C");
  EXPECT_FALSE(child.active_in_hierarchy());
  EXPECT_TRUE(g_events.empty());
  parent.set_active(true);
  EXPECT_EQ(g_events, (std::vector<std::string>{"C.create", "C.enable"}));
}

TEST_F(Lifecycle, DisabledComponentGetsNoFramesAndStartsWhenEnabled) {
  auto& o = e.create_object("O");
  auto& p = o.add_component<Probe>("P");
  p.set_enabled(false);
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"P.create", "P.enable", "P.disable"}));
  g_events.clear();
  p.set_enabled(true);
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"P.enable", "P.start", "P.frame"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameAndEmptiesRefs) {
  auto& parent = e.create_object("Parent");
  auto& child = e.create_object("Child", &parent);
  Ref<Probe> pref = &parent.add_component<Probe>("P");
  Ref<Probe> cref = &child.add_component<Probe>("C");
  Ref<SceneObject> oref = &child;
  frame();
  g_events.clear();
  e.destroy(parent);
  EXPECT_TRUE(pref);  // still there until the frame ends
  frame();
  EXPECT_FALSE(pref);
  EXPECT_FALSE(cref);
  EXPECT_FALSE(oref);
  EXPECT_EQ(e.find("Child"), nullptr);
  // Both were updated in the frame of the destroy call, then disabled and destroyed.
  EXPECT_EQ(g_events, (std::vector<std::string>{"P.frame", "C.frame", "P.disable", "C.disable", "P.destroy",
                                                "C.destroy"}));
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
  auto& o = e.create_object("O");
  Ref<SceneObject> r = &o;
  e.destroy(o, 0.5f);
  for (int i = 0; i < 20; ++i) frame();  // 0.333 s
  EXPECT_TRUE(r);
  e.time().time_scale = 0.0f;
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_TRUE(r);
  e.time().time_scale = 1.0f;
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_FALSE(r);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesTheObject) {
  auto& o = e.create_object("O");
  auto& p = o.add_component<Probe>("P");
  Ref<Probe> r = &p;
  e.destroy(p);
  frame();
  EXPECT_FALSE(r);
  EXPECT_EQ(o.get_component<Probe>(), nullptr);
  EXPECT_NE(e.find("O"), nullptr);
}

TEST_F(Lifecycle, TagLookupsSkipInactiveObjectsInCreationOrder) {
  auto& a = e.create_object("A");
  auto& b = e.create_object("B");
  auto& c = e.create_object("C");
  for (auto* o : {&a, &b, &c}) o->set_tag("Player");
  a.set_active(false);
  EXPECT_EQ(e.find_with_tag("Player"), &b);
  EXPECT_EQ(e.find_all_with_tag("Player"), (std::vector<SceneObject*>{&b, &c}));
  EXPECT_EQ(e.find_with_tag("Nobody"), nullptr);
  // An active child of an inactive parent is not active in the hierarchy.
  auto& d = e.create_object("D", &a);
  d.set_tag("Player");
  EXPECT_EQ(e.find_all_with_tag("Player").size(), 2u);
}

TEST_F(Lifecycle, ComponentSearchOnChildrenAndParents) {
  auto& root = e.create_object("Root");
  auto& mid = e.create_object("Mid", &root);
  auto& leaf = e.create_object("Leaf", &mid);
  auto& p = leaf.add_component<Probe>("P");
  EXPECT_EQ(root.get_component_in_children<Probe>(), &p);
  EXPECT_EQ(leaf.get_component_in_parent<Probe>(), &p);
  EXPECT_EQ(root.get_component_in_parent<Probe>(), nullptr);
  mid.set_active(false);
  EXPECT_EQ(root.get_component_in_children<Probe>(), nullptr);
  EXPECT_EQ(root.get_component_in_children<Probe>(true), &p);
  EXPECT_EQ(root.find("Mid/Leaf"), &leaf);
  EXPECT_EQ(e.find_component<Probe>(), nullptr);
  EXPECT_EQ(e.find_component<Probe>(true), &p);
}

namespace {
// Counts its frames; remembers the order the frame reached it in.
struct Ticker : Behaviour {
  int frames = 0;
  std::vector<Ticker*>* seen = nullptr;
  void on_frame() override {
    ++frames;
    if (seen) seen->push_back(this);
  }
};
// Only the base hooks: leaves every phase on its first frame.
struct Quiet : Component {};
}  // namespace

// Hundreds of short-lived objects and hook-less components come and go among long-lived ones
// (enough to make the engine squeeze its per-frame lists several times): the survivors get one
// frame each per frame, in creation order, and nothing destroyed is called again.
TEST_F(Lifecycle, ComingAndGoingNeverSkipsReordersOrRepeatsTheOthers) {
  std::vector<Ticker*> seen;
  std::vector<Ticker*> keep;
  auto ticker = [&](const char* name) -> Ticker& {
    auto& t = e.create_object(name).add_component<Ticker>();
    t.seen = &seen;
    return t;
  };
  for (int i = 0; i < 6; ++i) keep.push_back(&ticker("Keep"));
  frame();
  for (int f = 0; f < 40; ++f) {
    std::vector<Ticker*> brief;
    for (int i = 0; i < 12; ++i) {
      brief.push_back(&ticker("Brief"));
      brief.back()->object().add_component<Quiet>();
    }
    if (f % 5 == 0) keep.push_back(&ticker("Late"));  // after all the others
    if (f == 20) e.destroy(keep[1]->object().add_component<Quiet>());  // off an object that stays
    frame();
    for (Ticker* b : brief) e.destroy(b->object());
    frame();  // the brief ones go at its end
    seen.clear();
    frame();
    ASSERT_EQ(seen, keep) << "frame " << f;
  }
  EXPECT_EQ(keep[0]->frames, 1 + 40 * 3);
  EXPECT_EQ(keep.back()->frames, 3 * 5);
}

// Objects made early but switched on late start together and take their places among the
// others by creation order, whether they fall before, between or after them.
TEST_F(Lifecycle, LateStartersTakeTheirPlacesInCreationOrder) {
  std::vector<Ticker*> seen, all, late;
  for (int i = 0; i < 36; ++i) {
    auto& o = e.create_object("T");
    auto& t = o.add_component<Ticker>();
    t.seen = &seen;
    all.push_back(&t);
    if (i == 0 || i % 7 == 3 || i == 35) {
      o.set_active(false);
      late.push_back(&t);
    }
  }
  frame();
  for (Ticker* t : late) t->object().set_active(true);
  frame();  // they start in this frame's starts, all at once
  seen.clear();
  frame();
  EXPECT_EQ(seen, all);
  for (Ticker* t : late) EXPECT_EQ(t->frames, 2);
}

namespace {
// Switches another component on or off from its own frame.
struct Switcher : Behaviour {
  Component* target = nullptr;
  bool on = true;
  void on_frame() override {
    if (target) target->set_enabled(on);
    target = nullptr;
  }
};

// Rests after the frame it is told to; wakes a partner from its own on_frame when told to.
struct Sleeper : Behaviour {
  std::string id;
  bool rest_now = false;
  Component* wake_from_frame = nullptr;
  explicit Sleeper(std::string i) : id(std::move(i)) {}
  void on_frame() override {
    g_events.push_back(id);
    if (wake_from_frame) wake_from_frame->wake_frames();
    wake_from_frame = nullptr;
    if (rest_now) rest_frames();
    rest_now = false;
  }
};
}  // namespace

// Components switched off (or on objects switched off) get no frames; switched on again they come
// back in their creation order. One switched on by another's frame is called in that same frame
// only if the walk has not passed it yet, and nothing is ever called twice in a frame.
TEST_F(Lifecycle, SwitchedOffComponentsComeBackInTheirPlaceAndNeverTwice) {
  std::vector<Ticker*> seen;
  auto& early = e.create_object("Early").add_component<Switcher>();
  std::vector<Ticker*> t;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    t.push_back(&e.create_object(name).add_component<Ticker>());
    t.back()->seen = &seen;
  }
  auto& late = e.create_object("Late").add_component<Switcher>();
  auto run = [&] {
    seen.clear();
    frame();
    return seen;
  };
  EXPECT_EQ(run(), t);

  t[1]->set_enabled(false);
  t[3]->set_enabled(false);
  t[2]->object().set_active(false);
  EXPECT_EQ(run(), (std::vector<Ticker*>{t[0], t[4]}));
  for (int i = 0; i < 3; ++i) run();
  t[3]->set_enabled(true);
  t[2]->object().set_active(true);
  EXPECT_EQ(run(), (std::vector<Ticker*>{t[0], t[2], t[3], t[4]}));

  // Switched on ahead of the walk (by the first component): called at once, in its place.
  early.target = t[1];
  EXPECT_EQ(run(), t);
  // Switched on behind the walk (by the last one): from the next frame on, and the others once.
  t[0]->set_enabled(false);
  late.target = t[0];
  EXPECT_EQ(run(), (std::vector<Ticker*>{t[1], t[2], t[3], t[4]}));
  EXPECT_EQ(run(), t);
  // Off and on again within one frame, ahead of the walk: one call.
  early.target = t[2];
  early.on = false;
  late.target = t[2];
  EXPECT_EQ(run(), (std::vector<Ticker*>{t[0], t[1], t[3], t[4]}));
  EXPECT_EQ(run(), t);
  EXPECT_EQ(t[4]->frames, 11);
}

TEST_F(Lifecycle, ARestingComponentMissesFramesUntilWokenAndRejoinsInCreationOrder) {
  auto& o = e.create_object("O");
  auto& a = o.add_component<Sleeper>("A");
  auto& b = e.create_object("P").add_component<Sleeper>("B");
  auto& c = o.add_component<Sleeper>("C");
  frame();  // starts
  b.rest_now = true;
  frame();
  EXPECT_TRUE(b.resting());
  g_events.clear();
  frame();
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A", "C", "A", "C"}));

  // Woken between frames: back in this frame's phase, in creation order.
  g_events.clear();
  b.object().wake_frames();
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A", "B", "C"}));

  // Woken from inside the frame phase: its first call comes in the next frame.
  b.rest_now = true;
  frame();
  g_events.clear();
  c.wake_from_frame = &b;
  frame();
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A", "C", "A", "B", "C"}));

  // Put to rest and woken again before the next phase; then destroyed while waiting to rejoin.
  a.rest_frames();
  a.wake_frames();
  b.rest_frames();
  b.wake_frames();
  e.destroy(b.object());
  g_events.clear();
  frame();  // b goes at the end of this frame, before it could rejoin
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A", "B", "C", "A", "C"}));
}

namespace {
// Something else first in the layout: the component sits at an offset inside the object.
struct Padding {
  virtual ~Padding() = default;
  double pad[5] = {};
};
// Records which hook reached which object, and can switch itself off from its start.
struct Hooked : Padding, Behaviour {
  std::string id;
  bool off_at_start = false;
  explicit Hooked(std::string i) : id(std::move(i)) {}
  void on_start() override {
    g_events.push_back(id + ".start");
    if (off_at_start) set_enabled(false);
  }
  void on_physics_step() override { g_events.push_back(id + ".step"); }
  void on_late_frame() override { g_events.push_back(id + ".late"); }
};
// Takes its hooks from the class above and adds one.
struct Derived : Hooked {
  using Hooked::Hooked;
  void on_frame() override { g_events.push_back(id + ".frame"); }
};
}  // namespace

// Each phase calls the hook the component's own class has, on that very component (also when it
// does not start the object's layout), and only from its start on: not in a physics step of the
// frame it was enabled in, not after it switched itself off in on_start, and once only however
// often it went off and on before starting.
TEST_F(Lifecycle, PhasesCallEachComponentsOwnHooksFromItsStartOn) {
  e.time().fixed_delta_time = 1.0f / 60.0f;
  auto& o = e.create_object("O");
  auto& a = o.add_component<Hooked>("A");
  auto& b = o.add_component<Derived>("B");
  auto& c = o.add_component<Hooked>("C");
  c.off_at_start = true;
  b.set_enabled(false);
  b.set_enabled(true);
  EXPECT_TRUE(g_events.empty());
  frame();  // one step before the starts: nobody has started yet
  EXPECT_EQ(g_events, (std::vector<std::string>{"A.start", "B.start", "C.start", "B.frame", "A.late", "B.late"}));
  g_events.clear();
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"A.step", "B.step", "B.frame", "A.late", "B.late"}));
  g_events.clear();
  c.set_enabled(true);  // already started: back at once, in its place
  a.set_enabled(false);
  frame();
  EXPECT_EQ(g_events, (std::vector<std::string>{"B.step", "C.step", "B.frame", "B.late", "C.late"}));
}

// Whether an object is active in the hierarchy follows every object above it through switches and
// moves under other parents, at every depth, and the look-ups see the same.
TEST_F(Lifecycle, ActiveInTheHierarchyFollowsSwitchesAndMovesOfAncestors) {
  auto& off = e.create_object("Off");
  off.set_active(false);
  auto& on = e.create_object("On");
  auto& mid = e.create_object("Mid", &on);
  auto& leaf = e.create_object("Leaf", &mid);
  leaf.set_tag("Probe");
  auto active = [&] {
    return std::vector<bool>{on.active_in_hierarchy(), mid.active_in_hierarchy(), leaf.active_in_hierarchy()};
  };
  EXPECT_EQ(active(), (std::vector<bool>{true, true, true}));
  mid.node().set_parent(&off.node());  // under a switched-off parent: off below it
  EXPECT_EQ(active(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(e.find_with_tag("Probe"), nullptr);
  off.set_active(true);
  EXPECT_EQ(active(), (std::vector<bool>{true, true, true}));
  mid.set_active(false);
  off.set_active(false);
  off.set_active(true);  // the switched-off middle keeps the leaf off
  EXPECT_EQ(active(), (std::vector<bool>{true, false, false}));
  mid.node().set_parent(&on.node());
  mid.set_active(true);
  EXPECT_EQ(active(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(e.find_with_tag("Probe"), &leaf);
  on.set_active(false);
  EXPECT_EQ(active(), (std::vector<bool>{false, false, false}));
  leaf.node().set_parent(nullptr);  // to the root: only its own switch counts
  EXPECT_TRUE(leaf.active_in_hierarchy());
}

namespace {
// Makes a helper object when enabled (a later creation order than the rest of its spawn), and
// from its start can switch another component off, or off and on again.
struct Maker : Behaviour {
  std::vector<Component*>* seen = nullptr;
  Component* off_at_start = nullptr;
  Component* flick_at_start = nullptr;
  void on_enable() override {
    if (!seen || made_helper) return;
    made_helper = true;
    auto& helper = create_object("Helper").add_component<Maker>();
    helper.seen = nullptr;
    helper.seen_as_helper = seen;
  }
  void on_start() override {
    if (off_at_start) off_at_start->set_enabled(false);
    if (flick_at_start) {
      flick_at_start->set_enabled(false);
      flick_at_start->set_enabled(true);
    }
  }
  void on_frame() override {
    if (seen) seen->push_back(this);
    if (seen_as_helper) seen_as_helper->push_back(this);
  }
  std::vector<Component*>* seen_as_helper = nullptr;
  bool made_helper = false;
};
}  // namespace

// A spawn's components start together and join the phases together with the helpers their
// enabling made: every one of them is called once a frame, in creation order, except one that a
// start switched off; one switched off and on by a start is called once.
TEST_F(Lifecycle, ASpawnsComponentsAndTheirHelpersRunInCreationOrderFromTheirStart) {
  std::vector<Component*> seen;
  std::vector<Maker*> made;
  Template t{"Many", [&](SceneObject& root) {
               for (int i = 0; i < 40; ++i) {
                 auto& m = create_object("Part", &root).add_component<Maker>();
                 m.seen = &seen;
                 made.push_back(&m);
               }
             }};
  e.spawn(t, {0, 0, 0}, Quat{1, 0, 0, 0});
  made[3]->off_at_start = made[30];
  made[20]->flick_at_start = made[10];
  made[25]->flick_at_start = made[5];  // started before its flicker: joins, leaves, joins again
  frame();
  std::vector<Component*> expected;
  for (Maker* m : made)
    if (m != made[30]) expected.push_back(m);
  // The helpers were made after the whole spawn: they come after it, in the order they were made.
  for (Maker* m : e.find_components<Maker>())
    if (m->seen_as_helper) expected.push_back(m);
  ASSERT_EQ(expected.size(), 39u + 40u);
  EXPECT_EQ(seen, expected);
  seen.clear();
  frame();
  EXPECT_EQ(seen, expected);
}
