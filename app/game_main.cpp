#include "app/game_main.h"

#include <cstdio>

int drivetown_main(int /*argc*/, char** /*argv*/) {
  std::puts("drivetown: starting");
  return 0;
}
