#pragma once
// ENet is initialised once per process, on first use, and deinitialised at exit.
namespace tandro {
bool enet_ready();
}
