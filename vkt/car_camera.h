#pragma once
// VKT_CarCamera: the vehicle package's follow camera. It follows `target` from behind at
// `distance` and `height` (the car's camera configuration), smoothing its motion; `MenuCam` gives
// the showroom's slow orbit view. While `noTrailer` is set it follows at `trailerDistance` (7 m)
// and `trailerHeight` (1 m) instead; the trailer hitch sets it when the car's hook leaves the
// hitch trigger and clears it while the hook stays there. With a trailer hitched (a body held by
// a joint to the car's body) that framing follows car and trailer as one long vehicle: the 7 m
// count from the trailer's tail and the 1 m from the trailer's top, the camera still looking at
// the car, so the player sees both.
//
// Following: the wanted place is `distance` behind the car along its heading (flattened to the
// ground) and `height` above it. The camera moves towards it exponentially: after t seconds the gap
// is exp(-smoothness * t) of what it was, whatever the frame rate. The heading it follows is itself
// smoothed at `rotationSmoothness`, so a spinning car does not whip the camera round. It looks at a
// point `lookHeight` above the car.
//
// Size: `distance`, `height` and `lookHeight` are for a car 4.3 m long and 1.45 m high; a target
// of another size scales them by its length and height (measured from its meshes when the target
// is set), so a van is framed like a small hatchback.
//
// Views (`mode`, cycled by `cycleKey` or the pad's Y button): Chase; FarChase (further and higher);
// Bonnet (on the car's nose, looking ahead); Orbit (around the car, turned by the mouse with the
// right button held or by the right stick, engine::Input::look()).
//
// Geometry: between the car and the place it wants, the camera casts a sphere a little larger than
// its near plane's corners against everything but the target's own colliders, a trailer it tows
// (and triggers). When
// something is in the way the camera comes in at once to just in front of it, and goes back out
// smoothly (`releaseSmoothness`) once the way is clear, so it never ends inside a wall. Crowded in
// to less than the car's length, it rises over the car's tail and looks along the road past its
// nose (the roof low in the picture) instead of looking out of the car's own body.
//
// Reversing (and any lag): the camera keeps at least `minShare` of its distance from the car on the
// ground plane and its height above it, so a car backing towards it stays in the upper part of the
// view, above the dashboard, instead of filling it.
//
// Sound: the camera's object gets the scene's audio listener (on_start).
//
// Player's defaults (the settings screen sets them, process-wide): a new camera starts in
// `defaultMode`; the chase views' distance and height are scaled by `distanceScale` (0.7..1.5);
// while following (not MenuCam) the camera's vertical field of view is `fieldOfView` degrees.
//
// MenuCam: the camera circles the car at `distance` and `height`, `orbitSpeed` degrees a second,
// starting behind it.

#include "engine/core/behaviour.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/input/input.h"

class VKT_CarCamera : public engine::Behaviour {
 public:
  enum class Mode { Chase, FarChase, Bonnet, Orbit };
  static constexpr int kModeCount = 4;

  engine::Ref<engine::SceneObject> target;  // the car followed
  float distance = 6.5f;        // metres behind a target of the reference size
  float height = 2.2f;          // metres above it
  float trailerDistance = 7.0f;  // metres behind the car while noTrailer is set
  float trailerHeight = 1.0f;    // metres above the car while noTrailer is set
  float smoothness = 6.0f;      // 1/s: how fast the camera catches up
  float rotationSmoothness = 4.0f;  // 1/s: how fast the followed heading turns with the car
  float releaseSmoothness = 2.5f;   // 1/s: how fast it moves back out once geometry is out of the way
  float lookHeight = 1.0f;      // metres above the target's origin the camera looks at
  float orbitSpeed = 12.0f;     // degrees per second around the target with MenuCam
  float minShare = 0.8f;        // least share of the distance (ground plane) kept from the car
  bool MenuCam = false;         // showroom view: orbit slowly around the target
  bool noTrailer = false;       // set: trailerDistance and trailerHeight
  // What the camera follows at now, metres (behind, above).
  float followDistance() const { return noTrailer ? trailerDistance : distance; }
  float followHeight() const { return noTrailer ? trailerHeight : height; }
  bool avoidGeometry = true;    // the sphere cast of the Geometry paragraph
  static inline Mode defaultMode = Mode::Chase;
  static inline float distanceScale = 1.0f;
  static inline float fieldOfView = 60.0f;  // degrees, vertical
  Mode mode = defaultMode;
  static inline engine::Key cycleKey = engine::Key::C;  // every follow camera's (rebindable)

  void SetTarget(engine::SceneObject* t);
  void CycleMode();
  // The camera carries the player's ears: it adds an engine::AudioListener to its object when the
  // object has none, so the world is heard from where it is seen.
  void on_start() override;
  void on_late_frame() override;

  // The target's measured length and height, metres (the reference size before any target).
  float target_length() const { return length_; }
  float target_height() const { return height_m_; }
  // Metres from the pivot above the car to the camera after the last frame's geometry test.
  float clear_distance() const { return clear_; }
  static const char* mode_name(Mode m);

 private:
  void measure_target();
  engine::SceneObject* find_load();  // the trailer hitched to the target, or nullptr
  // The camera place for a wanted one: pulled in front of geometry between the pivot and it.
  engine::Vec3 avoid(const engine::Vec3& pivot, const engine::Vec3& wanted, float dt);

  float heading_ = 0.0f;  // degrees about +Y, the smoothed heading followed
  float orbit_ = 0.0f;    // degrees, MenuCam
  float yaw_ = 0.0f, pitch_ = 15.0f;  // degrees, Orbit
  bool snap_ = true;      // the next frame jumps to the wanted place (a new target)
  engine::Vec3 free_{0, 0, 0};  // the smoothed place before the geometry test
  float length_ = 4.3f, height_m_ = 1.45f;
  float clear_ = 1e9f;    // allowed distance from the pivot, smoothed outwards
  float rise_ = 0.0f;     // 0..1: how far the camera has risen over a crowded car
  engine::Ref<engine::SceneObject> load_;  // the hitched trailer, once found
  float load_tail_ = 0.0f, load_top_ = 0.0f;  // its rearmost z and highest y, its own space
};
