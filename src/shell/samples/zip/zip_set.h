// A player's sample set in a zip archive: the nine files 0.wav ... 8.wav at its
// top level (sample_set.h); other members are ignored. The archive's end is read
// by our own code first (zip_end.h), then libzip reads its directory and inflates
// the nine, with nothing it prints reaching the console. Called during start-up,
// on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The nine files' bytes, in sample order.
using SetFiles = std::array<std::vector<uint8_t>, sample_bank_samples>;

// The nine members of the archive whose bytes are `archive`, inflated. Refused
// when its end records are (zip_end.h); when libzip finds it broken or reads
// another count of members; when a member's name is empty, absolute or climbs out
// with ".."; when one of the nine is missing, named twice, encrypted, not a
// regular file by its external attributes (a Unix file type other than a regular
// file's, or the DOS directory bit), or stated or found to inflate past
// sample_file_max_bytes, or other than its stated size or CRC; when the nine
// together are stated to pass sample_set_max_bytes; or when memory runs out.
// The reason names the member ("3.wav: a symbolic link").
Checked<SetFiles> zip_set_files(std::span<const uint8_t> archive);

// The set in the archive whose bytes are `archive`: its nine members, each then
// decoded in turn (the decoder's refusal names the member too).
Checked<SampleSet> zip_sample_set(std::span<const uint8_t> archive);

// The same for the archive file at `path`, a regular file of at most
// sample_bank_max_bytes, which is let go before the members are decoded; every
// refusal names the archive ("samples/einv.zip: 3.wav: ...").
Checked<SampleSet> read_sample_zip(const char* path);
