// One libFuzzer program per target: DT_FUZZ_TARGET names the function (fuzz/fuzz_targets.h).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return DT_FUZZ_TARGET(data, size);
}
