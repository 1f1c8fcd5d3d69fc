#pragma once
// Scene 0: the main menu with the showroom.
namespace engine {
class Engine;
}
void build_main_menu(engine::Engine& e);
