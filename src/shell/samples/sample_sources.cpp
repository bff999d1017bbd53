#include "shell/samples/sample_sources.h"

#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/builtin_samples.h"
#include "shell/samples/folder_set.h"
#include "shell/samples/sample_bank.h"
#include "shell/samples/zip/zip_set.h"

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

// samples/<name>/ or, failing that, samples/<name>.zip; nothing when neither is
// there.
std::optional<Checked<SampleSet>> player_set(const std::string& name) {
    const std::string folder = "samples/" + name, archive = folder + ".zip";
    if (there(folder)) {
        if (!is_folder(folder))
            return Refusal{folder + ": not a folder"};
        return read_sample_folder(folder);
    }
    if (there(archive))
        return read_sample_zip(archive.c_str());
    return std::nullopt;
}

Checked<SampleSet> first_source(const std::string& set_name) {
    if (there(sample_bank_file))
        return read_datafile_samples(sample_bank_file);
    auto found = player_set(set_name);
    if (!found && set_name != "invaders")
        found = player_set("invaders");
    return found ? *std::move(found) : builtin_samples();
}

}  // namespace

Checked<DATAFILE*> load_game_samples(const char* set_name) {
    try {
        auto set = first_source(set_name);
        if (!set)
            return std::move(set).refusal();
        DATAFILE* bank = make_sample_bank(*std::move(set.value));
        if (bank == nullptr)
            return Refusal{"the samples could not be made: memory ran out"};
        return bank;
    } catch (const std::bad_alloc&) {
        return Refusal{"memory ran out while the samples were read"};
    }
}
