// libFuzzer target for the sample bank: `make fuzz` builds and runs it.
#include "bank_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_bank_input_library();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)bank_input_loads(data, size);
    return 0;
}
