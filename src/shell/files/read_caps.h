// How much the start-up readers may take from a player's files: far above any
// real sample bank or sample set for these games, far below what would strain a
// desktop. Every reader refuses a file or archive member past its cap before it
// allocates for it. The samples' caps are the same whatever their source: the
// bank, a folder or an archive.
#pragma once

#include <cstddef>

// A sample bank (vexmoor.dat) or a sample archive on disk, and everything that
// reading a bank holds at once: its bytes, its whole-file expansion and every
// object expanded on the way, at any depth, counted together.
inline constexpr size_t sample_bank_max_bytes = size_t{128} << 20;

// One sample file (a WAV file in a folder or an archive member, as inflated), and
// one decoded sample in memory, whatever its source; a WAV file's frames decoded
// with all their channels too, before they are mixed down.
inline constexpr size_t sample_file_max_bytes = size_t{16} << 20;

// The nine sample files of a set together, and the nine decoded samples together,
// whatever their source.
inline constexpr size_t sample_set_max_bytes = size_t{64} << 20;

// A sample archive's central directory, as its end records state it: its members
// (the nine files, the others and the folders) and its bytes.
inline constexpr size_t sample_zip_max_members = 4096;
inline constexpr size_t sample_zip_max_directory_bytes = size_t{1} << 20;
