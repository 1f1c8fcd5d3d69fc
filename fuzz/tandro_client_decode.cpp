// libFuzzer target: the client's decoder of server messages (make fuzz-tandro).
#include "tests/services/tandro/decode_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandro_test::check_server_decode(data, size);
  return 0;
}
