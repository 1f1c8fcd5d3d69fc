#pragma once
// The game's entry point behind main(): flags, the preference store, the scene list, then the
// windowed or headless loop.
int drivetown_main(int argc, char** argv);
