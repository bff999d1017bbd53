// The one way from decoded samples to the library's SAMPLEs, whatever their
// source (datafile, WAV folder, archive, our built-in set): each is made with the
// library's create_sample and filled, so playing, volume and looping are the same
// for all. Called during start-up, on the main thread.
#pragma once

#include "shell/samples/decoded_sample.h"

struct DATAFILE;

// The highest rate a sample may have: the library's voices count in 1/4096ths of
// a frame and overflow not far above, and no sound card plays faster.
inline constexpr int sample_max_freq = 192000;

// The bank the sound triggers play from: nine DAT_SAMPLE objects holding the set's
// samples in order, then DAT_END, laid out as load_datafile lays out its result
// (unload_datafile frees it). Each decoded sample is let go as soon as its
// SAMPLE holds it, so that the two are not held whole at once. Nothing when a
// sample is not of 8 or 16 bits, has no frames, has no rate or one above
// sample_max_freq, or does not hold exactly its frames, or when memory runs out;
// nothing is then held.
DATAFILE* make_sample_bank(SampleSet set);
