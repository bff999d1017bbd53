// One sample file of a player's sample set (a WAV file in a folder or an archive
// member): its structure walked by our own code (riff_wave.h), then its frames
// decoded by libsndfile from a file that holds only what the walk checked, a
// header of ours in front of the data chunk's frames. No byte of it reaches the
// library's own WAV loader, and nothing libsndfile prints reaches the console.
// Called during start-up, on the main thread.
#pragma once

#include <cstdint>
#include <span>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The sample in the WAV file whose bytes are `file`, at its own rate, its
// channels mixed down to one: 8-bit PCM stays 8-bit, every other coding becomes
// 16-bit. Refused when the walk refuses the file, when libsndfile reads it
// otherwise than the walk did (another count of frames, channels or rate), when
// a read comes short, or when memory runs out.
Checked<DecodedSample> decode_sample_file(std::span<const uint8_t> file);
