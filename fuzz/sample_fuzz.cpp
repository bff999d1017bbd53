// The libFuzzer targets for the sample readers, one per kind of input
// (sample_inputs.h): built three times, with SAMPLE_INPUT naming the kind's
// function (fuzz/CMakeLists.txt). `make fuzz` builds and runs them.
#include "sample_inputs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_sample_input_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)SAMPLE_INPUT(data, size);
    return 0;
}
