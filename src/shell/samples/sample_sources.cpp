#include "shell/samples/sample_sources.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "shell/samples/builtin_samples.h"
#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/sample_bank.h"
#include "shell/samples/folder_set.h"

namespace {

// Whether anything at all stands at `path`: a file of any kind, a directory, a
// symlink even when it leads nowhere. Only a name that is not there counts as
// absent; whatever else is in the way is there, and damaged if it is not what it
// should be.
bool there(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a source gave: whether it is there at all, and the set when it held together.
struct Lookup {
    bool there = false;
    std::optional<SampleSet> set;
};

// samples/<name>/ or, failing that, samples/<name>.zip.
Lookup player_set(const std::string& name) {
    const std::string folder = "samples/" + name, archive = folder + ".zip";
    if (there(folder))
        return {true, is_folder(folder) ? read_sample_folder(folder) : std::nullopt};
    if (there(archive))
        return {true, read_sample_zip(archive.c_str())};
    return {};
}

std::optional<SampleSet> first_source(const std::string& set_name) {
    if (there(sample_bank_file))
        return read_datafile_samples(sample_bank_file);
    Lookup found = player_set(set_name);
    if (!found.there && set_name != "invaders")
        found = player_set("invaders");
    return found.there ? std::move(found.set) : builtin_samples();
}

}  // namespace

DATAFILE* load_game_samples(const char* set_name) {
    try {
        const auto set = first_source(set_name);
        return set ? make_sample_bank(*set) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
