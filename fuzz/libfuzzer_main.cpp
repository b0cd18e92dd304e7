// libFuzzer entry: the target is chosen at build time (VK_FUZZ_TARGET).
#include "targets.h"

#include "engine/base/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogQuiet(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::VK_FUZZ_TARGET(data, size);
    return 0;
}
