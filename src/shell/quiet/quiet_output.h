// Keeping what libraries print off the console: while a QuietOutput lives, the
// process's standard output and standard error both go to /dev/null, and when it
// goes they come back as they were. Whatever the program printed before is
// flushed out first, and whatever stdio still buffers at the end is flushed into
// /dev/null, so nothing of a library's reaches the console late.
//
// Used around every call into a library that may print on its own: the sound
// driver's probe (startup/library_setup.cpp) and the sample decoders and archive
// reader (samples/). Start-up only, on the main thread. The descriptors are the
// process's, but the program's own lines go to the console's streams kept at its
// start (console_streams.h), so a line another thread writes meanwhile (a lost
// display's failure line) still reaches the console. Scopes may nest.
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
