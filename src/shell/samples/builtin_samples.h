// Our own nine effects, built into the program, so that it sounds even when
// nothing is installed beside it: the synthesized samples of effects_gen.cpp
// (the demo's bank holds the same), generated as WAV files at build time, linked in
// as bytes (embed_files.cmake) and decoded as any player's set is.
#pragma once

#include <cstdint>
#include <span>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The nine WAV files as they are linked in, in sample order.
extern const std::span<const uint8_t> builtin_sample_files[sample_bank_samples];

// The nine built-in samples decoded; refused only when memory runs out.
Checked<SampleSet> builtin_samples();
