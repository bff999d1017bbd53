#include "shell/sample_bank.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "shell/regular_file.h"

namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

// load_datafile takes a file name: the bank we wrote goes into an anonymous file
// that only this process can name, through its descriptor's path in /proc.
DATAFILE* load_written_bank(const std::vector<uint8_t>& bank) {
    const int fd = memfd_create("vexmoor-samples", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DATAFILE* loaded = nullptr;
    if (write_all(fd, bank)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        loaded = load_datafile(path.c_str());
    }
    close(fd);
    return loaded;
}

// The loaded bank must be the nine samples we wrote, each with its data.
bool holds_the_samples(const DATAFILE* bank) {
    for (int k = 0; k < sample_bank_samples; ++k)
        if (bank[k].type != DAT_SAMPLE || bank[k].dat == nullptr ||
            static_cast<const SAMPLE*>(bank[k].dat)->data == nullptr)
            return false;
    return bank[sample_bank_samples].type == DAT_END;
}

}  // namespace

DATAFILE* load_sample_bank_contents(std::span<const uint8_t> file) {
    try {
        const auto samples = read_bank_samples(file);
        if (!samples)
            return nullptr;
        DATAFILE* bank = load_written_bank(write_sample_bank(*samples));
        if (bank != nullptr && !holds_the_samples(bank)) {
            unload_datafile(bank);
            return nullptr;
        }
        return bank;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

DATAFILE* load_sample_bank(const char* path) {
    try {
        const auto file = read_regular_file(path, sample_bank_max_bytes);
        return file ? load_sample_bank_contents(*file) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
