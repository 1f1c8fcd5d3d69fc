#pragma once
// Every level entry type of the game: the engine's own and those of each layer. Safe to call any
// number of times; the scene builders call it before they read their levels (tests build scenes
// without the app's start-up).
void register_game_level_types();
