// Keeping what libraries print off the console: while a QuietOutput lives, the
// process's standard output and standard error both go to /dev/null, and when it
// goes they come back as they were. Whatever the program printed before is
// flushed out first, and whatever stdio still buffers at the end is flushed into
// /dev/null, so nothing of a library's reaches the console late.
//
// Used around every call into a library that may print on its own: the sound
// driver's probe (startup/library_setup.cpp) and the sample decoders and archive
// reader (samples/). Start-up only, on the main thread: the descriptors are the
// process's, so no other thread may print meanwhile (the signal thread prints
// nothing; a second signal ends the process with _exit). Scopes may nest.
#pragma once

class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
};
