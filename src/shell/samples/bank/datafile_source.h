// The nine samples of a sample bank, vexmoor.dat: the file is read whole (a
// regular file only, never waited on), parsed and decoded by our own reader
// (bank_format.h), and its samples handed over as they are stored, to become the
// library's SAMPLEs by the same path as every other source's.
#pragma once

#include <cstdint>
#include <span>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The samples of the bank whose file bytes are `file`; refused as the reader
// refuses them.
Checked<SampleSet> datafile_samples(std::span<const uint8_t> file);

// The same for the file at `path`; refused too when it cannot be opened, is not a
// regular file or is larger than sample_bank_max_bytes. The reason names the
// file ("vexmoor.dat: its object 4 is not a sample").
Checked<SampleSet> read_datafile_samples(const char* path);
