/*
 * Passes the process arguments to drivetown_main and returns its result as the exit status.
 */
#include "app/game_main.h"

int main(int argc, char** argv) { return drivetown_main(argc, argv); }
