// Placement: local and world, re-parenting with and without keeping the world placement, Euler
// angles, child order, cached placements under changing ancestors.
#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/engine.h"

using namespace engine;

namespace {
void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST(Node, WorldFollowsParentAndReparentingKeepsWhatItIsAskedTo) {
  Engine e;
  auto& parent = e.create_object("P");
  parent.node().set_position({10, 0, 0});
  parent.node().set_rotation(euler(0, 90, 0));  // +Z turns to +X
  auto& child = e.create_object("C", &parent);
  child.node().set_local_position({0, 0, 2});
  // Two metres along the parent's forward, which points along +X.
  expect_near(child.node().position(), {12, 0, 0});
  expect_near(child.node().forward(), {1, 0, 0});

  child.node().set_parent(nullptr, true);
  expect_near(child.node().position(), {12, 0, 0});
  child.node().set_parent(&parent.node(), false);  // local values kept: back where it was
  expect_near(child.node().local_position(), {12, 0, 0});
  expect_near(child.node().position(), {10, 0, -12});

  expect_near(parent.node().inverse_transform_point(child.node().position()), child.node().local_position());
}

TEST(Node, EulerAnglesRoundTripIntoZeroTo360) {
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, -90, 0}, {0, 270, 0}},
      {{30, 45, 10}, {30, 45, 10}},
      {{-20, 370, 0}, {340, 10, 0}},
      {{0, 180, 5}, {0, 180, 5}},
  };
  for (const auto& c : cases) {
    const Vec3 got = euler_angles(euler(c.in));
    for (int i = 0; i < 3; ++i) {
      const float d = std::fabs(delta_angle(got[i], c.out[i]));
      EXPECT_LT(d, 0.01f) << "axis " << i << " of (" << c.in.x << "," << c.in.y << "," << c.in.z << ")";
      EXPECT_GE(got[i], 0.0f);
      EXPECT_LT(got[i], 360.0f);
    }
  }
  // A positive yaw turns forward towards the right.
  expect_near(euler(0, 90, 0) * kForward, kRight);
}

TEST(Node, ChildOrderAndCycles) {
  Engine e;
  auto& p = e.create_object("P");
  auto& a = e.create_object("A", &p);
  auto& b = e.create_object("B", &p);
  EXPECT_EQ(&p.node().child(0), &a.node());
  b.node().set_sibling_index(0);
  EXPECT_EQ(&p.node().child(0), &b.node());
  p.node().set_parent(&a.node());  // would make P its own ancestor: refused
  EXPECT_EQ(p.node().parent(), nullptr);
}

// Cached placements stay right however the chain above changes: each step changes one ancestor
// (or the node itself) and the grandchild's world placement and its inverse must match a
// placement composed by hand from the local values.
TEST(Node, CachedWorldPlacementFollowsEveryChangeAbove) {
  Engine e;
  auto& top = e.create_object("Top");
  auto& other = e.create_object("Other");
  auto& mid = e.create_object("Mid", &top);
  auto& leaf = e.create_object("Leaf", &mid);
  other.node().set_position({-3, 1, 4});
  mid.node().set_local_position({0, 1, 0});
  leaf.node().set_local_position({0, 0, 2});
  auto by_hand = [](const Node& n) {
    Mat4 m(1.0f);
    for (const Node* p = &n; p; p = p->parent())
      m = glm::translate(Mat4(1.0f), p->local_position()) * glm::mat4_cast(p->local_rotation()) *
          glm::scale(Mat4(1.0f), p->local_scale()) * m;
    return m;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"top moves", [&] { top.node().set_position({5, 0, 0}); }},
      {"top turns", [&] { top.node().set_rotation(euler(0, 90, 0)); }},
      {"mid turns", [&] { mid.node().set_local_rotation(euler(30, 0, 0)); }},
      {"top grows", [&] { top.node().set_local_scale({2, 2, 2}); }},
      {"top moves and turns at once", [&] { top.node().set_position_and_rotation({1, 2, 3}, euler(0, -45, 10)); }},
      {"mid goes under another parent", [&] { mid.node().set_parent(&other.node(), false); }},
      {"the old parent moves (nothing follows)", [&] { top.node().set_position({100, 0, 0}); }},
      {"the new parent moves", [&] { other.node().set_position({0, -7, 0}); }},
      {"leaf itself moves", [&] { leaf.node().set_local_position({1, 0, 0}); }},
  };
  for (const Step& s : steps) {
    // Read first so that every cache is full when the change comes.
    (void)leaf.node().position();
    (void)mid.node().inverse_transform_point({0, 0, 0});
    s.change();
    // Worked out without being kept, the same position to the last bit, the cache stale or not.
    const Vec3 read_stale = leaf.node().read_position();
    EXPECT_EQ(read_stale, leaf.node().position());
    EXPECT_EQ(leaf.node().read_position(), leaf.node().position());
    const Mat4 want = by_hand(leaf.node());
    expect_near(leaf.node().position(), Vec3(want[3]));
    expect_near(leaf.node().forward(), glm::normalize(Vec3(want[2])));
    const Vec3 somewhere{3, -2, 7};
    expect_near(mid.node().inverse_transform_point(somewhere), Vec3(glm::inverse(by_hand(mid.node())) * Vec4(somewhere, 1)),
                1e-3f);
    if (testing::Test::HasFailure()) FAIL() << "after: " << s.what;
  }
}

// Watching and tracking: a change of the node or of any node above it, also above it after it was
// moved under another parent, shows in the count; a change of a node beside it or below it does not.
TEST(Node, WatchedAndTrackedNodesCountTheChangesAboveThem) {
  struct Kind {
    const char* name;
    void (Node::*mark)();
    std::uint64_t (*count)();
  };
  for (const Kind& k : {Kind{"watched", &Node::watch, &Node::watched_changes},
                        Kind{"tracked", &Node::track, &Node::tracked_changes}}) {
    Engine e;
    auto& top = e.create_object("Top");
    auto& node = e.create_object("Node", &top);
    auto& below = e.create_object("Below", &node);
    auto& beside = e.create_object("Beside", &top);
    auto& elsewhere = e.create_object("Elsewhere");
    (node.node().*k.mark)();
    struct Change {
      const char* what;
      std::function<void()> make;
      bool counts;
    };
    const Change changes[] = {
        {"the node", [&] { node.node().set_local_position(Vec3(1, 0, 0)); }, true},
        {"the node above it", [&] { top.node().translate(Vec3(0, 1, 0)); }, true},
        {"a node below it", [&] { below.node().translate(Vec3(0, 1, 0)); }, false},
        {"a node beside it", [&] { beside.node().translate(Vec3(0, 1, 0)); }, false},
        {"a node elsewhere", [&] { elsewhere.node().translate(Vec3(0, 1, 0)); }, false},
        {"moving it under another parent", [&] { node.node().set_parent(&elsewhere.node()); }, true},
        {"its new parent", [&] { elsewhere.node().translate(Vec3(0, 0, 1)); }, true},
    };
    for (const Change& c : changes) {
      const std::uint64_t before = k.count();
      c.make();
      EXPECT_EQ(k.count() != before, c.counts) << k.name << ": " << c.what;
    }
  }
}
