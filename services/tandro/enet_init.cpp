/*
 * Initialises ENet under call_once, so simultaneous first callers wait for it and later ones get
 * the remembered result, failure included.
 */
#include "services/tandro/enet_init.h"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>

namespace tandro {

bool enet_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

}  // namespace tandro
