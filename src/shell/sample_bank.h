// Loading the sample bank, vexmoor.dat, during start-up.
//
// The library's load_datafile trusts every count and size in a file, and its own
// LZSS decoder can read ring bytes it never wrote, so no byte of the player's file
// reaches it. The file is opened once (a regular file only, never waited on),
// read whole, and parsed and decoded by our own reader (bank_format.h); the nine
// samples it yields are written out again as a plain bank into an anonymous
// in-memory file, and load_datafile loads that one, so the samples are the
// library's own SAMPLE structures, as playing them needs.
#pragma once

#include <cstdint>
#include <span>

#include "shell/bank_format.h"

struct DATAFILE;

// Loads the bank whose file bytes are `file`: read_bank_samples, then the plain
// bank of the nine samples through load_datafile. The result holds the nine
// samples, in order, and nothing else. Returns nullptr (and holds nothing) when
// the reader refuses the bytes or any step fails.
DATAFILE* load_sample_bank_contents(std::span<const uint8_t> file);

// The same for the file at `path`; nullptr too when it cannot be opened, is not a
// regular file (a FIFO, directory, device or socket; symlinks are followed) or is
// larger than sample_bank_max_bytes.
DATAFILE* load_sample_bank(const char* path);
