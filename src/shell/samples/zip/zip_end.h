// Our own read of the end of a zip archive, done before libzip opens it. libzip
// reads the whole central directory as it opens an archive, and reads it again
// for every end record it finds in the archive's last 64 KiB: an archive that
// states hundreds of thousands of members, or holds thousands of end records,
// would cost seconds before any byte of it was checked.
//
// Called by the archive set reader (zip_set.h) during start-up, on the main
// thread; it allocates nothing.
#pragma once

#include <cstdint>
#include <span>

#include "shell/samples/checked.h"

// An archive ends with its end of central directory record: "PK\5\6", the
// number of this disk and of the disk where the directory starts (16-bit), the
// directory's members on this disk and in all (16-bit), its size and its offset
// (32-bit), a comment's length (16-bit) and the comment, which ends the file. In a
// zip64 archive a figure too large for its field holds all ones and the zip64 end
// record has it: that record ("PK\6\6", its size, two versions, the two disk
// numbers, the two member counts, the directory's size and offset, 64-bit
// figures) lies where the zip64 locator says, and the locator ("PK\6\7", the
// record's disk, its offset, the number of disks) stands just before the end
// record. All figures are little-endian.
struct ZipEnd {
    uint64_t members = 0;
    uint64_t directory_bytes = 0;
    uint64_t directory_offset = 0;
};

// What the end records of the archive whose bytes are `archive` state, or why
// it is refused:
// - no end record, or more than one in the archive's last 65,633 bytes (the
//   longest comment, the end record, the zip64 locator and record), where
//   libzip looks for one; a comment that does not end exactly at the file's end;
// - more than one disk; a zip64 locator or record that is not where it says, or
//   cut short;
// - member counts that disagree, more than sample_zip_max_members members or a
//   directory of more than sample_zip_max_directory_bytes, in either record;
// - a directory that does not end exactly where the end records begin.
Checked<ZipEnd> read_zip_end(std::span<const uint8_t> archive);
