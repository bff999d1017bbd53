// One input of the replay file fuzz target: the bytes go through the program's own
// decode_replay_file; a file it accepts is written again by encode_replay_file,
// which must read back as the same replay and write the same bytes again, so
// nothing in an accepted file goes unread or is read wrong. Shared by the
// libFuzzer target and the replay that the regular tests run.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the file was accepted. Aborts when an accepted file does not come
// back; the sanitizers (or valgrind) catch any bad read on the way.
bool replay_file_input_loads(const uint8_t* data, size_t size);

// The same with the CRCs of the header, of each segment and of the end made good
// again where the bytes are laid out well enough to find them, so that mutations
// get past the CRCs to the checks behind them.
bool replay_file_input_loads_resealed(const uint8_t* data, size_t size);
