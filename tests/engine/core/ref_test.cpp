// Ref<T> against the places its target's memory goes to: reused by later objects, freed with the
// engine, or still there while the destroy waits for the end of the frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {
struct Part : Component {
  int value = 0;
};
struct Wing : Part {};
}  // namespace

// Slots of dead objects are handed to new ones (most recently freed first): a handle to the old
// object must stay empty however many objects later take its place, and a handle to the new
// one must read the new one.
TEST(Refs, AHandleToADestroyedObjectStaysEmptyWhenItsPlaceIsReused) {
  Engine e;
  std::vector<Ref<Part>> old_parts;
  std::vector<Ref<SceneObject>> old_objects;
  for (int i = 0; i < 8; ++i) {
    SceneObject& o = e.create_object("Old");
    old_objects.emplace_back(&o);
    old_parts.emplace_back(&o.add_component<Part>());
  }
  const Ref<Part> copied = old_parts[3];
  const Ref<Component> widened = old_parts[5];
  for (auto& r : old_objects) e.destroy(*r);
  e.frame(1.0f / 60.0f);
  for (int round = 0; round < 3; ++round) {
    std::vector<Ref<Part>> fresh;
    for (int i = 0; i < 8; ++i) fresh.emplace_back(&e.create_object("New").add_component<Part>());
    for (const auto& r : old_parts) EXPECT_FALSE(r);
    for (const auto& r : old_objects) EXPECT_EQ(r.get(), nullptr);
    EXPECT_FALSE(copied);
    EXPECT_FALSE(widened);
    for (const auto& r : fresh) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->value, 0);
    }
    for (auto& r : fresh) e.destroy(r->object());
    e.frame(1.0f / 60.0f);
    for (const auto& r : fresh) EXPECT_FALSE(r);
  }
}

// Every object gives its place back when its memory goes, the engine's teardown included (a
// place kept would grow the table with every spawn of a long session).
TEST(Refs, HandlesOutliveTheirEngineAndReadEmpty) {
  const std::size_t places_before = life_table::slots_in_use();
  Ref<Part> part;
  Ref<SceneObject> object;
  Ref<Part> removed_early;
  {
    Engine e;
    SceneObject& o = e.create_object("O");
    object = &o;
    part = &o.add_component<Wing>();
    removed_early = &o.add_component<Part>();
    e.destroy(*removed_early);
    e.frame(1.0f / 60.0f);
    EXPECT_FALSE(removed_early);
    EXPECT_TRUE(part);
    EXPECT_TRUE(object);
  }
  EXPECT_FALSE(part);
  EXPECT_FALSE(object);
  EXPECT_FALSE(removed_early);
  EXPECT_EQ(life_table::slots_in_use(), places_before);
  // The next engine's objects take the freed places; the old handles stay empty.
  Engine e2;
  std::vector<Ref<Part>> fresh;
  for (int i = 0; i < 4; ++i) fresh.emplace_back(&e2.create_object("N").add_component<Part>());
  EXPECT_FALSE(part);
  EXPECT_FALSE(object);
  for (const auto& r : fresh) EXPECT_TRUE(r);
}

// A handle made while the target waits for the end of the frame reads it until then, and is
// empty afterwards like every other.
TEST(Refs, AHandleMadeBetweenDestroyAndTheFramesEndReadsUntilThen) {
  Engine e;
  SceneObject& o = e.create_object("O");
  Part& p = o.add_component<Part>();
  e.destroy(o);
  Ref<Part> late = &p;
  Ref<SceneObject> late_object = &o;
  EXPECT_EQ(late.get(), &p);
  EXPECT_TRUE(late_object);
  EXPECT_TRUE(o.alive());
  e.frame(1.0f / 60.0f);
  EXPECT_FALSE(late);
  EXPECT_FALSE(late_object);
  EXPECT_FALSE(Ref<Part>());
  EXPECT_FALSE(Ref<Part>(nullptr));
  EXPECT_TRUE(Ref<Part>() == Ref<Part>(nullptr));
}
