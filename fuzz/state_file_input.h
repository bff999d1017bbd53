// One input of the state file fuzz target: the bytes go through the program's own
// decode_state_file; a file it accepts must be written back by encode_state_file
// byte for byte, so nothing in an accepted file goes unread or is read wrong.
// Shared by the libFuzzer target and the replay that the regular tests run.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the file was accepted. Aborts when an accepted file does not come
// back byte for byte; the sanitizers (or valgrind) catch any bad read on the way.
bool state_file_input_loads(const uint8_t* data, size_t size);

// The same with the last four bytes replaced by the CRC-32 of the others, so that
// mutations get past the file CRC to the checks behind it.
bool state_file_input_loads_resealed(const uint8_t* data, size_t size);
