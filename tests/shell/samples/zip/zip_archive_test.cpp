// A sample archive: our read of its end records before libzip opens it, the
// caps on its directory, and its members' external attributes. The archives are
// written field by field here, so that each can state what libzip never writes.
#include "shell/samples/zip/zip_end.h"
#include "shell/samples/zip/zip_set.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the low `bytes` bytes of `v`, least significant first, and drops the bits above them:
// 0x04034B50 in 4 bytes comes out as 50 4B 03 04. A caller must therefore pick a width that holds
// its figure, or it is cut short without a word.
void le(Bytes& b, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k)
        b.push_back(static_cast<unsigned char>(v >> (8 * k)));
}

Bytes text(const std::string& t) {
    return Bytes(t.begin(), t.end());
}

// A mono 8-bit WAV file of `frames` frames.
Bytes wav(int frames) {
    Bytes b = text("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8
    // of the data chunk's header and one byte a frame. 20 frames give 56, in a file of 64 bytes.
    le(b, static_cast<uint64_t>(36 + frames), 4);
    const Bytes form = text("WAVEfmt ");
    b.insert(b.end(), form.begin(), form.end());
    // The format chunk's 16 bytes: PCM, one channel, 8000 frames a second, 8000 bytes a second,
    // one byte a frame, 8 bits a sample. The two rates agree because a frame is a single byte.
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 1, 2);
    le(b, 8000, 4);
    le(b, 8000, 4);
    le(b, 1, 2);
    le(b, 8, 2);
    const Bytes id = text("data");
    b.insert(b.end(), id.begin(), id.end());
    le(b, static_cast<uint64_t>(frames), 4);
    // 8-bit WAV samples are unsigned with silence at 128, so these ramp from 128 to 177 and start
    // over.
    for (int k = 0; k < frames; ++k)
        b.push_back(static_cast<unsigned char>(128 + k % 50));
    return b;
}

// Tests fill this by position, as name, data, attributes, host, so the order of the fields
// matters; those left out keep the defaults of a plain Unix file.
struct Member {
    std::string name;
    Bytes data;
    // The Unix mode sits in the upper 16 bits, which leaves the low byte for DOS attributes: octal
    // 0100644 becomes 0x81A40000.
    uint32_t attributes = 0100644u << 16;  // a regular file, made on Unix
    // Goes into the high byte of the entry's "version made by" field, and tells a reader how to
    // take the attributes; 3 stands for Unix.
    int made_on = 3;
};

// Members 0.wav to 8.wav hold 20 to 28 frames, so no two have the same bytes and a mix-up between
// them would show.
std::vector<Member> nine() {
    std::vector<Member> members;
    for (int k = 0; k < 9; ++k)
        members.push_back({std::to_string(k) + ".wav", wav(20 + k)});
    return members;
}

// How the end of the archive is written.
struct End {
    // The tests set these fields by designated initializers, which must follow the order of
    // declaration.
    bool zip64 = false;       // a zip64 end record and locator before the end record
    bool all_ones = true;     // with zip64: the end record's figures all ones
    int64_t members = -1;     // the members stated, when not the true count
    // Changes the stated figure alone; the directory's own bytes are written in full whatever this
    // says.
    int64_t directory = -1;   // the directory's size stated, when not the true one
    uint16_t disk = 0;
    uint64_t zip64_at_shift = 0;  // added to the offset the locator gives
    Bytes comment{};
    // Added to the comment's stated length, while the comment's bytes stay as they are.
    int comment_length_shift = 0;
    int extra_end_records = 0;    // more end records inside the comment
};

// Builds the local entries and the central directory side by side, then joins them: local entries,
// directory, the zip64 record and locator if asked for, the end record, the comment. With a
// default `End` every figure is the true one.
Bytes archive(const std::vector<Member>& members, const End& end = {}) {
    Bytes local, central;
    for (const Member& m : members) {
        // An empty member has a CRC of 0, which zlib also returns if the empty vector's pointer is
        // null.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, m.data.data(), static_cast<uInt>(m.data.size())));
        // Taken before the header is appended, since the directory entry must point at the
        // header's first byte. 0.wav is at 0 and 1.wav at 99: 30 bytes of header, 5 of name and 64
        // of data.
        const size_t offset = local.size();
        le(local, 0x04034B50, 4);
        le(local, 20, 2);
        le(local, 0, 2);
        le(local, 0, 2);  // stored
        le(local, 0, 4);  // time and date
        le(local, crc, 4);
        le(local, m.data.size(), 4);
        le(local, m.data.size(), 4);
        le(local, m.name.size(), 2);
        le(local, 0, 2);
        local.insert(local.end(), m.name.begin(), m.name.end());
        local.insert(local.end(), m.data.begin(), m.data.end());
        // The fixed part of an entry is 46 bytes, a figure the 1 MiB case below counts on; change
        // both together.
        le(central, 0x02014B50, 4);
        le(central, static_cast<uint64_t>(m.made_on) << 8 | 30, 2);
        le(central, 20, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 4);
        le(central, crc, 4);
        le(central, m.data.size(), 4);
        le(central, m.data.size(), 4);
        le(central, m.name.size(), 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, 0, 2);
        le(central, m.attributes, 4);
        le(central, offset, 4);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // Any negative value means the true count, so a test can still state zero members.
    const uint64_t count = end.members >= 0 ? static_cast<uint64_t>(end.members) : members.size();
    const uint64_t size = end.directory >= 0 ? static_cast<uint64_t>(end.directory) : central.size();
    Bytes out = local;
    out.insert(out.end(), central.begin(), central.end());
    // `all_ones` is true by default, so it must count only beside `zip64`; otherwise a plain
    // archive would lose its figures.
    const bool ones = end.zip64 && end.all_ones;
    if (end.zip64) {
        const size_t at = out.size();
        le(out, 0x06064B50, 4);
        // The record's size leaves out its signature and this field itself: 56 - 12 = 44.
        le(out, 44, 8);
        le(out, 45, 2);
        le(out, 45, 2);
        le(out, end.disk, 4);
        le(out, 0, 4);
        le(out, count, 8);
        le(out, count, 8);
        le(out, size, 8);
        le(out, local.size(), 8);
        le(out, 0x07064B50, 4);
        le(out, 0, 4);
        // The locator gives the zip64 record's offset from the start of the file; a shift makes it
        // point past the record's signature.
        le(out, at + end.zip64_at_shift, 8);
        le(out, 1, 4);
    }
    Bytes comment = end.comment;
    // Each of these is a full 22-byte record with a zero count. 2900 of them make 63,800 bytes,
    // which still fits the comment's 16-bit length.
    for (int k = 0; k < end.extra_end_records; ++k) {
        le(comment, 0x06054B50, 4);
        le(comment, 0, 8);
        le(comment, central.size(), 4);
        le(comment, local.size(), 4);
        le(comment, 0, 2);
    }
    le(out, 0x06054B50, 4);
    // With all ones even the disk number is masked, so a nonzero `disk` then shows in the zip64
    // record alone.
    le(out, ones ? 0xFFFF : end.disk, 2);
    le(out, ones ? 0xFFFF : 0, 2);
    le(out, ones ? 0xFFFF : count, 2);
    le(out, ones ? 0xFFFF : count, 2);
    le(out, ones ? 0xFFFFFFFF : size, 4);
    le(out, ones ? 0xFFFFFFFF : local.size(), 4);
    // Added as signed numbers so that a negative shift works: "abc" with -1 states 2.
    le(out, static_cast<uint64_t>(static_cast<int64_t>(comment.size()) + end.comment_length_shift), 2);
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
}

// `n` members in all: the nine, then empty ones.
std::vector<Member> with_others(size_t n, size_t name_bytes = 1) {
    auto members = nine();
    // The index at the end keeps the names distinct however many x's precede it. An `n` below nine
    // still gives the nine.
    for (size_t k = members.size(); k < n; ++k)
        members.push_back({std::string(name_bytes, 'x') + std::to_string(k), {}});
    return members;
}

TEST(ZipEnd, WhatTheEndRecordsState) {
    // 46 bytes of a member's entry and its name: 4096 members of these names
    // take a directory of exactly 1 MiB.
    const size_t name_bytes = (size_t{1} << 20) / 4096 - 46 - 4;
    auto exactly_a_mib = with_others(4096, name_bytes);
    size_t directory = 0;
    for (const Member& m : exactly_a_mib)
        directory += 46 + m.name.size();
    // The nine and the indexes under 1000 have shorter names, which leaves the directory 2928
    // bytes short. The last name takes up the difference, growing from 210 to 3138 bytes.
    exactly_a_mib.back().name.resize(exactly_a_mib.back().name.size() + ((size_t{1} << 20) - directory));

    // These must match what `archive` writes after the directory, as the check on the directory's
    // end subtracts them from the file's size.
    constexpr size_t end_record = 22, zip64_records = 56 + 20;
    const struct {
        const char* what;
        Bytes file;
        uint64_t members;
        size_t after_directory;  // the end records and the comment
    } cases[] = {
        {"nine members", archive(nine()), 9, end_record},
        {"with a comment", archive(nine(), {.comment = text("our own sounds")}), 9, end_record + 14},
        {"4096 members", archive(with_others(4096)), 4096, end_record},
        {"a directory of 1 MiB", archive(exactly_a_mib), 4096, end_record},
        {"zip64 records, the end record all ones", archive(nine(), {.zip64 = true}), 9, zip64_records + end_record},
        {"zip64 records, the end record's figures too", archive(nine(), {.zip64 = true, .all_ones = false}), 9,
         zip64_records + end_record},
    };
    for (const auto& c : cases) {
        const auto end = read_zip_end(c.file);
        // An assertion that ends the test, because the lines after it dereference `end`.
        ASSERT_TRUE(end) << c.what << ": " << end.why;
        EXPECT_EQ(end->members, c.members) << c.what;
        EXPECT_EQ(end->directory_offset + end->directory_bytes, c.file.size() - c.after_directory) << c.what;
        // libzip then opens it and finds the nine.
        const auto files = zip_set_files(c.file);
        EXPECT_TRUE(files) << c.what << ": " << files.why;
    }
}

TEST(ZipEnd, RefusedBeforeLibzipOpensIt) {
    Bytes no_end = archive(nine());
    // With no comment the end record is the last 22 bytes, so this removes it whole and leaves the
    // directory intact.
    no_end.resize(no_end.size() - 22);
    Bytes trailing = archive(nine());
    // The stated comment length stays 0, yet one byte now follows the record.
    trailing.push_back(0);
    // Each case breaks one rule, and the expected words show which check spoke. The true directory
    // is 459 bytes, so stating 100 passes the size cap and fails on where the directory ends.
    const struct {
        const char* what;
        Bytes file;
        const char* why;
    } cases[] = {
        {"nothing", {}, "it is not a zip archive"},
        {"no end record", no_end, "it is not a zip archive (it has no end of central directory record)"},
        {"a byte after the comment", trailing,
         "its end of central directory record's comment does not end the file"},
        {"a comment stated one byte short", archive(nine(), {.comment = text("abc"), .comment_length_shift = -1}),
         "its end of central directory record's comment does not end the file"},
        {"two end records", archive(nine(), {.extra_end_records = 1}),
         "it has more than one end of central directory record"},
        {"2900 end records", archive(nine(), {.extra_end_records = 2900}),
         "it has more than one end of central directory record"},
        {"4097 members", archive(with_others(4097)), "it states 4097 members, more than the 4096 an archive may have"},
        {"65535 members stated", archive(nine(), {.members = 65535}),
         "it states 65535 members, more than the 4096 an archive may have"},
        {"400,000 members stated in zip64", archive(nine(), {.zip64 = true, .members = 400000}),
         "it states 400000 members, more than the 4096 an archive may have"},
        {"a directory of 1 MiB and a byte", archive(with_others(9), {.directory = (1 << 20) + 1}),
         "its central directory takes 1048577 bytes, more than the 1 MiB it may"},
        {"a directory that does not end at the end record", archive(nine(), {.directory = 100}),
         "its central directory does not end where its end records begin"},
        {"more than one disk", archive(nine(), {.disk = 1}), "it spans more than one disk"},
        {"zip64, more than one disk", archive(nine(), {.zip64 = true, .disk = 1}), "it spans more than one disk"},
        {"a zip64 locator that points elsewhere", archive(nine(), {.zip64 = true, .zip64_at_shift = 4}),
         "its zip64 end record is not where its locator says"},
        {"zip64 records that the end record contradicts",
         [] {
             Bytes file = archive(nine(), {.zip64 = true, .all_ones = false});
             // The end record starts 22 bytes from the end, and its total count is 10 bytes in,
             // after the signature, two disk numbers and the count for this disk. The low byte is
             // enough, as the high one is 0.
             file[file.size() - 22 + 10] = 8;  // 8 members in all, where the zip64 record says 9
             return file;
         }(),
         "its end record and its zip64 end record disagree"},
    };
    for (const auto& c : cases) {
        const auto end = read_zip_end(c.file);
        EXPECT_FALSE(end) << c.what;
        EXPECT_EQ(end.why, c.why) << c.what;
        // The same words must come out of the full read, so a refusal reaches its caller
        // unchanged.
        EXPECT_EQ(zip_set_files(c.file).why, c.why) << c.what;
    }
}

TEST(ZipSet, MembersThatAreNoRegularFiles) {
    // The cases pair attributes with the host that made them: a symbolic link's mode is refused
    // from hosts 3 and 19 but passed over from host 10, while the DOS directory bit is refused
    // with or without a Unix mode.
    const struct {
        const char* what;
        uint32_t attributes;
        int made_on;
        const char* why;  // nullptr: accepted
    } cases[] = {
        {"a regular file", 0100644u << 16, 3, nullptr},
        {"a Unix mode with no file type", 0600u << 16, 3, nullptr},
        {"DOS attributes, the archive bit", 0x20, 0, nullptr},
        {"no attributes at all", 0, 0, nullptr},
        {"a Unix mode on NTFS", 0120777u << 16, 10, nullptr},
        {"a symbolic link", 0120777u << 16, 3, "0.wav: a symbolic link"},
        {"a directory", 040755u << 16, 3, "0.wav: a directory"},
        {"a FIFO", 010644u << 16, 3, "0.wav: a FIFO"},
        {"a character device", 020644u << 16, 3, "0.wav: a device"},
        {"a block device", 060644u << 16, 3, "0.wav: a device"},
        {"a socket", 0140644u << 16, 3, "0.wav: not a regular file"},
        {"a symbolic link, made on macOS", 0120777u << 16, 19, "0.wav: a symbolic link"},
        {"the DOS directory bit", 0x10, 0, "0.wav: a directory"},
        {"the DOS directory bit beside a regular file's mode", 0100644u << 16 | 0x10, 3, "0.wav: a directory"},
    };
    for (const auto& c : cases) {
        auto members = nine();
        members[0].attributes = c.attributes;
        members[0].made_on = c.made_on;
        // Folders and files of other kinds beside the nine are ignored.
        members.push_back({"extra/", {}, 040755u << 16 | 0x10, 3});
        // The link's data is its target. Were it not ignored, the accepted cases would fail.
        members.push_back({"extra/link", text("0.wav"), 0120777u << 16, 3});
        const auto files = zip_set_files(archive(members));
        if (c.why == nullptr) {
            ASSERT_TRUE(files) << c.what << ": " << files.why;
            // The first file returned must be 0.wav, byte for byte.
            EXPECT_EQ((*files)[0], members[0].data) << c.what;
        } else {
            EXPECT_FALSE(files) << c.what;
            EXPECT_EQ(files.why, c.why) << c.what;
        }
    }
}

}  // namespace
