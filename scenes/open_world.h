#pragma once
// Scene 1, the open world, and scene 2, the online world.
namespace engine {
class Engine;
}
void build_open_world(engine::Engine& e);
void build_online_world(engine::Engine& e);
