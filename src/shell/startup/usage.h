// What --help and --version print on standard output.
#pragma once

// The usage: the positional arguments, every option, the keys, and the files the
// program looks for in the directory it starts in.
void print_usage();

// "vexmoor" and the version, one line.
void print_version();
