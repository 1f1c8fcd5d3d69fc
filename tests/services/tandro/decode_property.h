#pragma once
// What the decoders promise for any bytes at all: they never read out of bounds (the fuzzers run
// them under AddressSanitizer), and whatever they accept encodes back to exactly the bytes it came
// from, so nothing the server relays or acts on differs from what was checked.
// Shared by the fuzz targets and the corpus replay test.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/tandro/protocol.h"

namespace tandro_test {

// True when accepted. Aborts when an accepted message does not encode back to its bytes.
inline bool check_client_decode(const std::uint8_t* d, std::size_t n) {
  tandro::ClientMsg m;
  std::string why;
  if (!tandro::decode_client(d, n, m, why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    return false;
  }
  if (tandro::encode(m) != std::vector<std::uint8_t>(d, d + n)) std::abort();
  return true;
}

inline bool check_server_decode(const std::uint8_t* d, std::size_t n) {
  tandro::ServerMsg m;
  std::string why;
  if (!tandro::decode_server(d, n, m, why)) {
    if (why.empty()) std::abort();
    return false;
  }
  if (tandro::encode(m) != std::vector<std::uint8_t>(d, d + n)) std::abort();
  return true;
}

}  // namespace tandro_test
