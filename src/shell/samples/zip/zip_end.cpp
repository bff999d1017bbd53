/*
 * Finds the single end of central directory record in an archive's last bytes, follows the zip64
 * locator when one stands before it, and hands back the directory's member count, size and offset.
 * Control runs one way: the search fixes where the end record is, the zip64 step may add a second
 * position, and the figures are then read from both and compared. The limits are tested only after
 * that, on the merged figures. Each step relies on the bounds the one before it proved, so their
 * order matters.
 */
#include "shell/samples/zip/zip_end.h"

#include <algorithm>
#include <optional>
#include <string>

#include "shell/files/read_caps.h"
#include "shell/samples/le_field.h"

namespace {

constexpr size_t end_bytes = 22;
constexpr size_t locator_bytes = 20;
constexpr size_t zip64_end_bytes = 56;
constexpr size_t longest_comment = 65535;
constexpr size_t searched_bytes = longest_comment + end_bytes + locator_bytes + zip64_end_bytes;

// Does no bounds check: the caller must know that `at + 3` lies inside `b`.
bool signature_at(std::span<const uint8_t> b, size_t at, uint8_t third, uint8_t fourth) {
    return b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == third && b[at + 3] == fourth;
}

// The zip64 end record that the locator just before the end record at `end`
// points to; nothing (with `refused` set) when it is not there as it says.
std::optional<size_t> zip64_record(std::span<const uint8_t> archive, size_t end, std::optional<Refusal>& refused) {
    // The caller has checked that `end` is at least `locator_bytes`, so this cannot wrap.
    const size_t locator = end - locator_bytes;
    const uint64_t disk = le_field(archive, locator + 4, 4), at = le_field(archive, locator + 8, 8),
                   disks = le_field(archive, locator + 16, 4);
    if (disk != 0 || disks > 1) {
        refused = Refusal{"it spans more than one disk"};
        return std::nullopt;
    }
    // The first two tests must stay first: they prove that 56 bytes lie between `at` and the
    // locator, which keeps the later reads in range and the subtractions from wrapping. The
    // record's size field leaves out its own first 12 bytes, so it is at least 44, and at most
    // what fits before the locator.
    if (at > locator || locator - at < zip64_end_bytes || !signature_at(archive, static_cast<size_t>(at), 6, 6) ||
        le_field(archive, static_cast<size_t>(at) + 4, 8) < zip64_end_bytes - 12 ||
        le_field(archive, static_cast<size_t>(at) + 4, 8) > locator - at - 12) {
        refused = Refusal{"its zip64 end record is not where its locator says"};
        return std::nullopt;
    }
    return static_cast<size_t>(at);
}

// The figures of the end record at `end`, each taken from the zip64 record at
// `zip64` when there is one; where the end record states a figure too (its field
// not all ones), the two must agree.
struct Figures {
    uint64_t disk, directory_disk, members_here, members, directory_bytes, directory_offset;
    // Cleared by the first figure that differs and never set again.
    bool agree = true;
};

Figures read_figures(std::span<const uint8_t> archive, size_t end, std::optional<size_t> zip64) {
    Figures f{};
    // `at` counts from the end record, `zip64_at` from the zip64 record. With a zip64 record, a
    // 16-bit field of 0xFFFF beside 70000 gives 70000; a field of 12 beside 13 gives 13 and clears
    // `agree`.
    const auto figure = [&](size_t at, int bytes, size_t zip64_at, int zip64_bytes) {
        const uint64_t v = le_field(archive, end + at, bytes);
        if (!zip64)
            return v;
        const uint64_t v64 = le_field(archive, *zip64 + zip64_at, zip64_bytes);
        const uint64_t all_ones = bytes == 2 ? 0xFFFF : 0xFFFFFFFF;
        if (v != all_ones && v != v64)
            f.agree = false;
        return v64;
    };
    f.disk = figure(4, 2, 16, 4);
    f.directory_disk = figure(6, 2, 20, 4);
    f.members_here = figure(8, 2, 24, 8);
    f.members = figure(10, 2, 32, 8);
    f.directory_bytes = figure(12, 4, 40, 8);
    f.directory_offset = figure(16, 4, 48, 8);
    return f;
}

}  // namespace

Checked<ZipEnd> read_zip_end(std::span<const uint8_t> archive) {
    const size_t size = archive.size();
    if (size < end_bytes)
        return Refusal{"it is not a zip archive"};
    // Every end record libzip could take: the one, and any other, is refused.
    std::optional<size_t> end;
    // An archive shorter than the window is searched from 0. The loop's bound leaves room for a
    // whole end record: with 100 bytes, the last `at` is 78.
    for (size_t at = size - std::min(size, searched_bytes); at + end_bytes <= size; ++at) {
        if (!signature_at(archive, at, 5, 6))
            continue;
        // The signature alone counts, so one inside the archive comment is refused too.
        if (end)
            return Refusal{"it has more than one end of central directory record"};
        end = at;
    }
    if (!end)
        return Refusal{"it is not a zip archive (it has no end of central directory record)"};
    const uint64_t comment = le_field(archive, *end + 20, 2);
    if (*end + end_bytes + comment != size)
        return Refusal{"its end of central directory record's comment does not end the file"};

    std::optional<Refusal> refused;
    std::optional<size_t> zip64;
    if (*end >= locator_bytes && signature_at(archive, *end - locator_bytes, 6, 7)) {
        zip64 = zip64_record(archive, *end, refused);
        if (!zip64)
            return *std::move(refused);
    }
    const Figures f = read_figures(archive, *end, zip64);
    if (f.disk != 0 || f.directory_disk != 0)
        return Refusal{"it spans more than one disk"};
    if (!f.agree)
        return Refusal{"its end record and its zip64 end record disagree"};
    // The larger count is held to the limit, so neither record field can exceed it unnoticed.
    const uint64_t most_members = std::max(f.members_here, f.members);
    if (most_members > sample_zip_max_members)
        return Refusal{"it states " + std::to_string(most_members) + " members, more than the " +
                       std::to_string(sample_zip_max_members) + " an archive may have"};
    if (f.members_here != f.members)
        return Refusal{"its end record states different counts of members"};
    if (f.directory_bytes > sample_zip_max_directory_bytes)
        return Refusal{"its central directory takes " + std::to_string(f.directory_bytes) +
                       " bytes, more than the " + std::to_string(sample_zip_max_directory_bytes >> 20) +
                       " MiB it may"};
    // In a zip64 archive the directory must stop at the zip64 record, not at the end record. An
    // offset of 1000 and a size of 500 need that record at 1500. Comparing the offset first keeps
    // the subtraction from wrapping.
    const uint64_t directory_end = zip64 ? *zip64 : *end;
    if (f.directory_offset > directory_end || directory_end - f.directory_offset != f.directory_bytes)
        return Refusal{"its central directory does not end where its end records begin"};
    return ZipEnd{f.members, f.directory_bytes, f.directory_offset};
}
