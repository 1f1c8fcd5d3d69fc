#pragma once
// The test track (content/levels/test_track.json): a large flat ground with a straight road, a
// spawn point and the default car (vehicle 1) tagged "Player", driven by the keyboard, with the
// follow camera, the vehicle package's scene manager and a HUD with the car's dashboard. Off the road, behind the spawn, a
// solid "Crash Wall" to drive into: a car placed at (-100, 0.05, -1800) facing +Z (yaw 0) has
// 70 m of grass before it. For tests, scenarios and benchmarks; registered as scene 100,
// "test-track" (drivetown --scene test-track).

namespace engine {
class Engine;
}

inline constexpr int kTestTrackScene = 100;

// Registers the scene; the app calls it once at start-up.
void register_test_track();
// Builds the scene into e (tests call it directly).
void build_test_track(engine::Engine& e);
