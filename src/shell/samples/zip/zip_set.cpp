#include "shell/samples/zip/zip_set.h"

#include <zip.h>

#include <new>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "shell/files/read_caps.h"
#include "shell/files/regular_file.h"
#include "shell/quiet/quiet_output.h"
#include "shell/samples/sample_set.h"
#include "shell/samples/zip/zip_end.h"

namespace {

// A member name that would lead outside the archive's folder if it were unpacked:
// absolute, or with a ".." part (either kind of slash); or no name at all.
bool climbs_out(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// What the member at `index` is by its external attributes, when that is no
// regular file: the file type of a Unix mode (the attributes' top 16 bits, for
// an archive made on Unix or macOS), or the DOS directory bit of the low byte,
// whatever made it. A Unix mode that states no file type at all says nothing.
const char* not_a_file(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return "its attributes cannot be read";
    if (system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X) {
        const auto type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
        if (type == S_IFLNK)
            return "a symbolic link";
        if (type == S_IFDIR)
            return "a directory";
        if (type == S_IFIFO)
            return "a FIFO";
        if (type == S_IFCHR || type == S_IFBLK)
            return "a device";
        if (type != 0 && type != S_IFREG)
            return "not a regular file";
    }
    if (attributes & 0x10)
        return "a directory";
    return nullptr;
}

// The bytes of the member at `index`: exactly the `size` its entry states and no
// more, its CRC checked; refused otherwise.
Checked<std::vector<uint8_t>> inflate_member(zip_t* archive, zip_uint64_t index, size_t size) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (member == nullptr)
        return Refusal{std::string("it cannot be opened: ") + zip_strerror(archive)};
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    bool sound = true;
    while (sound && done < size) {
        const zip_int64_t got = zip_fread(member, bytes.data() + done, size - done);
        sound = got > 0;
        if (sound)
            done += static_cast<size_t>(got);
    }
    // One more read must find the end; reaching it checks the member's CRC.
    uint8_t past = 0;
    sound = sound && zip_fread(member, &past, 1) == 0;
    sound = zip_fclose(member) == 0 && sound;
    if (!sound)
        return Refusal{"it does not inflate to its stated size and CRC"};
    return bytes;
}

constexpr zip_uint64_t none = ~zip_uint64_t{0};

// The nine members' indexes and stated sizes, from every member's entry.
struct NineMembers {
    std::array<zip_uint64_t, sample_bank_samples> index;
    std::array<size_t, sample_bank_samples> size{};
};

Checked<NineMembers> find_members(zip_t* archive, uint64_t members) {
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (entries < 0 || static_cast<uint64_t>(entries) != members)
        return Refusal{"libzip reads another count of members than its end record states"};
    NineMembers nine;
    nine.index.fill(none);
    size_t stated = 0;
    for (zip_uint64_t i = 0; i < members; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Refusal{"a member's entry cannot be read"};
        if (climbs_out(st.name))
            return Refusal{"a member's name is empty, absolute or climbs out with \"..\""};
        for (int k = 0; k < sample_bank_samples; ++k) {
            if (st.name != sample_file_name(k))
                continue;
            auto& at = nine.index[static_cast<size_t>(k)];
            if (at != none)
                return in(st.name, Refusal{"it is in the archive twice"});
            if (const char* what = not_a_file(archive, i))
                return in(st.name, Refusal{what});
            if (!(st.valid & ZIP_STAT_SIZE) || st.size > sample_file_max_bytes)
                return in(st.name, Refusal{"it inflates to more than the " +
                                           std::to_string(sample_file_max_bytes >> 20) + " MiB a file may"});
            if (st.size > sample_set_max_bytes - stated)
                return in(st.name, Refusal{"with it the nine files inflate to more than the " +
                                           std::to_string(sample_set_max_bytes >> 20) + " MiB they may"});
            at = i;
            nine.size[static_cast<size_t>(k)] = static_cast<size_t>(st.size);
            stated += static_cast<size_t>(st.size);
        }
    }
    for (int k = 0; k < sample_bank_samples; ++k)
        if (nine.index[static_cast<size_t>(k)] == none)
            return in(sample_file_name(k), Refusal{"it is not in the archive"});
    return nine;
}

Checked<SetFiles> inflate_nine(zip_t* archive, uint64_t members) {
    auto nine = find_members(archive, members);
    if (!nine)
        return std::move(nine).refusal();
    SetFiles files;
    for (size_t k = 0; k < files.size(); ++k) {
        auto bytes = inflate_member(archive, nine->index[k], nine->size[k]);
        if (!bytes)
            return in(sample_file_name(static_cast<int>(k)), std::move(bytes).refusal());
        files[k] = *std::move(bytes.value);
    }
    return files;
}

Checked<SetFiles> set_files(std::span<const uint8_t> bytes) {
    const auto end = read_zip_end(bytes);
    if (!end)
        return Refusal{end.why};
    const QuietOutput quiet;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        Refusal refused{std::string("libzip cannot read it: ") + zip_error_strerror(&error)};
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        return refused;
    }
    zip_error_fini(&error);
    Checked<SetFiles> files = Refusal{"memory ran out while it was read"};
    try {
        files = inflate_nine(archive, end->members);
    } catch (const std::bad_alloc&) {
    }
    zip_discard(archive);  // read only: nothing to write back; frees the source too
    return files;
}

// The nine files decoded in turn, each let go once decoded.
Checked<SampleSet> decode_files(SetFiles& files) {
    SampleSet set;
    size_t held = 0;
    for (int k = 0; k < sample_bank_samples; ++k) {
        auto refused = decode_into_set(set, held, k, files[static_cast<size_t>(k)]);
        files[static_cast<size_t>(k)] = std::vector<uint8_t>();  // its buffer goes now
        if (refused)
            return in(sample_file_name(k), *std::move(refused));
    }
    return set;
}

}  // namespace

Checked<SetFiles> zip_set_files(std::span<const uint8_t> archive) {
    try {
        return set_files(archive);
    } catch (const std::bad_alloc&) {
        return Refusal{"memory ran out while it was read"};
    }
}

Checked<SampleSet> zip_sample_set(std::span<const uint8_t> archive) {
    try {
        auto files = zip_set_files(archive);
        if (!files)
            return std::move(files).refusal();
        return decode_files(*files);
    } catch (const std::bad_alloc&) {
        return Refusal{"memory ran out while it was read"};
    }
}

Checked<SampleSet> read_sample_zip(const char* path) {
    try {
        FileProblem problem = FileProblem::none;
        auto archive = read_regular_file(path, sample_bank_max_bytes, &problem);
        if (!archive)
            return unreadable(path, problem, sample_bank_max_bytes);
        auto files = zip_set_files(*archive);
        archive.reset();  // the nine are out; the archive's bytes go before decoding
        if (!files)
            return in(path, std::move(files).refusal());
        auto set = decode_files(*files);
        if (!set)
            return in(path, std::move(set).refusal());
        return set;
    } catch (const std::bad_alloc&) {
        return Refusal{std::string(path) + ": memory ran out while it was read"};
    }
}
