// libFuzzer target: the server's decoder of client messages (make fuzz-tandro).
#include "tests/services/tandro/decode_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandro_test::check_client_decode(data, size);
  return 0;
}
