#include <cstddef>
#include <cstdint>

#include "FuzzTargets.h"

// One executable per target: VARROW_FUZZ_TARGET names the body to run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return VARROW_FUZZ_TARGET(data, size);
}
