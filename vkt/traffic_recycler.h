#pragma once
// VKT_TrafficRecycler: keeps the traffic where the player is. Twenty cars spread over a city of
// forty junctions leave the streets round the player nearly empty; this component takes the cars
// that are far from the player and out of sight and sets them down on lanes around the player,
// ahead of the car rather than behind it, where the camera does not see them being put, so the
// player keeps meeting traffic.
//
// It sits on the object the traffic cars are children of (the level's traffic root, itself under
// the AICars root): switched off with it (a race that clears the streets switches AICars off), it
// moves nothing. It moves only cars of its own children and only onto the lanes of the scene's
// VKT_LaneNetwork, so whatever the lanes leave out (the circuit) stays free of traffic.
//
// Every `interval` seconds, while the player's car moves (at `standingSpeed` or faster: cars brought
// to a car that stands, maybe in a junction, would only queue behind it), at most one car is
// moved, the farthest one that qualifies:
//   a car qualifies   further than `farDistance` from the player and not seen
//   it goes to        a point of a lane between `nearMin` and `nearMax` from the player, not seen,
//                     at least `clearance` from every other car and the player, and at least
//                     `endClearance` from either end of its lane (not in a junction); among those,
//                     the one most ahead of where the player is going, then facing towards it
//                     (oncoming traffic is met, traffic going the same way is caught up)
//   seen              inside the view of the camera that draws the world (its field of view with a
//                     margin, up to its far clip or the fog's end) with nothing solid on the line
//                     of sight; a place is seen when its middle or either end of a car there is
//
// Units: metres, seconds.

#include <cstdint>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/math.h"

class VKT_AIDriver;
class VKT_LaneNetwork;

class VKT_TrafficRecycler : public engine::Behaviour {
 public:
  float farDistance = 320.0f;  // m from the player beyond which an unseen car is moved
  float nearMin = 80.0f;       // m: the ring round the player where moved cars are put
  float nearMax = 240.0f;
  float clearance = 25.0f;     // m from every other car and the player
  float endClearance = 8.0f;   // m from either end of the lane
  float interval = 0.5f;       // s between moves
  float viewMargin = 8.0f;     // degrees added to each half angle of the camera's view
  float standingSpeed = 1.5f;  // m/s: a slower player's car gets no cars brought to it
  std::uint32_t seed = 1;      // breaks ties between equally good places

  // What the drawing camera sees, for the rule below; tests make their own.
  struct View {
    engine::Vec3 eye{0, 0, 0};
    engine::Quat rotation{1, 0, 0, 0};  // forward is +Z
    float tan_half_v = 0.58f;           // tangent of half the vertical field of view
    float tan_half_h = 1.03f;           // and of the horizontal one
    float distance = 700.0f;            // m: nothing further is seen
    bool any = false;                   // false: no camera, nothing is seen
    // Whether p is inside the view (line of sight not tested).
    bool Contains(const engine::Vec3& p) const;
  };
  // The view of the active camera with the highest depth (the one that draws the world),
  // `margin` degrees wider each way.
  static View CurrentView(float margin);
  // Inside the view with nothing solid between the eye and p; the objects `ignore` and `also`
  // (the car at p, the player's car in front of the lens) and their parts do not block.
  static bool Sees(const View& v, const engine::Vec3& p, const engine::SceneObject* ignore = nullptr,
                   const engine::SceneObject* also = nullptr);

  int moves() const { return moves_; }  // cars moved so far

  void on_start() override;
  void on_frame() override;

  // One pass of the rule now (what on_frame does every `interval`): true when a car was moved.
  bool Recycle();

 private:
  struct Place {
    int lane = -1;
    float s = 0.0f;
  };
  struct Candidate {
    float score;
    Place place;
  };
  bool FindPlace(const VKT_LaneNetwork& net, const View& view, const engine::SceneObject& player,
                 const engine::Vec3& heading, const VKT_AIDriver* moving, Place& out);
  bool SeenAt(const VKT_LaneNetwork& net, const View& view, int lane, float s, const engine::SceneObject* player) const;
  std::uint32_t Random();

  float wait_ = 0.0f;
  int moves_ = 0;
  std::uint32_t rng_ = 1;
  std::vector<VKT_AIDriver*> drivers_;   // kept between passes: no allocation per pass
  std::vector<Candidate> candidates_;
};
