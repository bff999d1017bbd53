// libFuzzer target for the replay file reader: `make fuzz` builds and runs it.
#include "replay_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)replay_file_input_loads(data, size);
    (void)replay_file_input_loads_resealed(data, size);
    return 0;
}
