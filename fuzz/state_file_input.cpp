/*
 * Checks the state file reader by a round trip: decode, encode again, compare with the input. The
 * resealed variant repairs the checksum in a copy, then takes the same path.
 */
#include "state_file_input.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "board/crc32.h"
#include "board/snapshot_format.h"

bool state_file_input_loads(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    BoardSnapshot snapshot;
    if (decode_state_file(bytes, snapshot) != StateFileCheck::good) return false;
    const std::vector<uint8_t> again = encode_state_file(snapshot);
    // Passing both ends compares lengths too, so ignored trailing bytes also abort.
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) {
        std::fprintf(stderr, "an accepted state file does not come back as it was\n");
        std::abort();
    }
    return true;
}

bool state_file_input_loads_resealed(const uint8_t* data, size_t size) {
    // Without this, size - 4 would wrap around.
    if (size < 4) return false;
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t crc = crc32_of(std::span(bytes).first(size - 4));
    // Low byte first: 0x11223344 is stored as 44 33 22 11.
    for (int k = 0; k < 4; ++k) bytes[size - 4 + k] = static_cast<uint8_t>(crc >> 8 * k);
    return state_file_input_loads(bytes.data(), bytes.size());
}
