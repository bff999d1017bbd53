#include "shell/samples/folder_set.h"

#include <zip.h>

#include <new>
#include <string_view>
#include <vector>

#include "shell/files/read_caps.h"
#include "shell/files/regular_file.h"
#include "shell/samples/wav/wav_sample.h"

std::string sample_file_name(int k) {
    return std::to_string(k) + ".wav";
}

namespace {

// The nine files' bytes, in order, decoded into a set; the decoded samples too
// must stay within the set's cap.
std::optional<SampleSet> decode_set(std::vector<std::vector<uint8_t>>& files) {
    SampleSet set;
    size_t held = 0;
    for (size_t k = 0; k < set.size(); ++k) {
        auto s = decode_sample_file(files[k]);
        files[k] = {};
        if (!s || s->data.size() > sample_set_max_bytes - held)
            return std::nullopt;
        held += s->data.size();
        set[k] = std::move(*s);
    }
    return set;
}

std::optional<SampleSet> folder_set(const std::string& folder) {
    std::vector<std::vector<uint8_t>> files(sample_bank_samples);
    size_t held = 0;
    for (int k = 0; k < sample_bank_samples; ++k) {
        const std::string path = folder + "/" + sample_file_name(k);
        auto bytes = read_regular_file(path.c_str(), sample_file_max_bytes);
        if (!bytes || bytes->size() > sample_set_max_bytes - held)
            return std::nullopt;
        held += bytes->size();
        files[static_cast<size_t>(k)] = std::move(*bytes);
    }
    return decode_set(files);
}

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

// The bytes of the member at `index`: exactly the `size` its entry states and no
// more, its CRC checked; nothing otherwise.
std::optional<std::vector<uint8_t>> inflate_member(zip_t* archive, zip_uint64_t index, size_t size) {
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (member == nullptr)
        return std::nullopt;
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
        return std::nullopt;
    return bytes;
}

std::optional<SampleSet> archive_set(zip_t* archive) {
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    if (entries < 0)
        return std::nullopt;
    constexpr zip_uint64_t none = ~zip_uint64_t{0};
    std::vector<zip_uint64_t> index(sample_bank_samples, none);
    std::vector<size_t> sizes(sample_bank_samples, 0);
    size_t stated = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(entries); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || climbs_out(st.name))
            return std::nullopt;
        for (int k = 0; k < sample_bank_samples; ++k) {
            if (st.name != sample_file_name(k))
                continue;
            auto& at = index[static_cast<size_t>(k)];
            if (at != none || !(st.valid & ZIP_STAT_SIZE) || st.size > sample_file_max_bytes ||
                st.size > sample_set_max_bytes - stated)
                return std::nullopt;
            at = i;
            sizes[static_cast<size_t>(k)] = static_cast<size_t>(st.size);
            stated += static_cast<size_t>(st.size);
        }
    }
    std::vector<std::vector<uint8_t>> files(sample_bank_samples);
    for (size_t k = 0; k < files.size(); ++k) {
        if (index[k] == none)
            return std::nullopt;
        auto bytes = inflate_member(archive, index[k], sizes[k]);
        if (!bytes)
            return std::nullopt;
        files[k] = std::move(*bytes);
    }
    return decode_set(files);
}

}  // namespace

std::optional<SampleSet> read_sample_folder(const std::string& folder) {
    try {
        return folder_set(folder);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<SampleSet> zip_sample_set(std::span<const uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source)
            zip_source_free(source);
        return std::nullopt;
    }
    std::optional<SampleSet> set;
    try {
        set = archive_set(archive);
    } catch (const std::bad_alloc&) {
        set.reset();
    }
    zip_discard(archive);  // read only: nothing to write back; frees the source too
    return set;
}

std::optional<SampleSet> read_sample_zip(const char* path) {
    try {
        const auto archive = read_regular_file(path, sample_bank_max_bytes);
        return archive ? zip_sample_set(*archive) : std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}
