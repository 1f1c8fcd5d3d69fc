#pragma once
// The game's scene list: 0 main menu and showroom, 1 open world, 2 online world, and the sandbox
// scenes (the test track) above them. The app calls this once at start-up.
void register_game_scenes();
