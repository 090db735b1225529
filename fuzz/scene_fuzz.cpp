// libFuzzer entry for the scene and template reader (see fuzz_targets.h).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzing::SceneFuzzer fuzzer;
    fuzzer.Run(data, size);
    return 0;
}
