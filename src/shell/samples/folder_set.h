// A player's sample set in a folder: the nine files 0.wav ... 8.wav in it
// (sample_set.h); other files are ignored. Called during start-up, on the
// main thread.
#pragma once

#include <string>

#include "shell/samples/checked.h"
#include "shell/samples/decoded_sample.h"

// The set in the folder at `folder`, each file read and decoded in turn. Refused,
// with the file named ("samples/einv/3.wav: no such file"), when a file is
// missing, is not a regular file (symlinks are followed), is larger than
// sample_file_max_bytes or cannot be read, when the nine files or the nine
// decoded samples together pass sample_set_max_bytes, when a file cannot be
// decoded, or when memory runs out.
Checked<SampleSet> read_sample_folder(const std::string& folder);
