#include "shell/saves/temp_files.h"

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view name_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t random_length = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_letter(char c) { return name_letters.find(c) != std::string_view::npos; }

// A set's or game's name at the front of `name`, up to `end`: lower-case letters
// and digits, at least one. Leaves what follows `end`.
bool take_name(std::string_view& name, char end) {
    size_t k = 0;
    while (k < name.size() && ((name[k] >= 'a' && name[k] <= 'z') || is_digit(name[k]))) ++k;
    if (k == 0 || k >= name.size() || name[k] != end) return false;
    name.remove_prefix(k + 1);
    return true;
}

// `shape` with each '9' a digit and every other character itself.
bool matches(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (size_t k = 0; k < text.size(); ++k)
        if (shape[k] == '9' ? !is_digit(text[k]) : text[k] != shape[k]) return false;
    return true;
}

// The final name inside ".<final>.XXXXXX"; empty when `name` is not of that form.
std::string_view final_name_of(std::string_view name) {
    if (name.size() < 2 + random_length + 1 || name.front() != '.') return {};
    const std::string_view random = name.substr(name.size() - random_length);
    for (const char c : random)
        if (!is_name_letter(c)) return {};
    if (name[name.size() - random_length - 1] != '.') return {};
    return name.substr(1, name.size() - random_length - 2);
}

}  // namespace

int create_temp_file(const std::filesystem::path& dir, std::string_view final_name, mode_t mode, std::string& path) {
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        uint8_t random[random_length];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            // No entropy to be had: the clock and the attempt still make names
            // that differ, and O_EXCL keeps any name from being taken twice.
            const auto seed = static_cast<uint64_t>(std::time(nullptr)) * 2654435761u + static_cast<uint64_t>(attempt);
            for (size_t k = 0; k < random_length; ++k) random[k] = static_cast<uint8_t>(seed >> (8 * k));
        }
        std::string name = "." + std::string(final_name) + ".";
        for (const uint8_t r : random) name += name_letters[r % name_letters.size()];
        path = (dir / name).string();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool is_state_temp_name(std::string_view name) {
    std::string_view rest = final_name_of(name);
    return take_name(rest, '-') && matches(rest, "9.state");
}

bool is_screenshot_temp_name(std::string_view name) {
    std::string_view rest = final_name_of(name);
    return take_name(rest, '-') && matches(rest, "9999-99-99-999999.png");
}

bool is_high_score_temp_name(std::string_view name) {
    std::string_view rest = final_name_of(name);
    return take_name(rest, '.') && rest == "hi";
}

void remove_stale_temp_files(const std::filesystem::path& dir, bool (*is_ours)(std::string_view name)) {
    DIR* const listing = opendir(dir.c_str());
    if (listing == nullptr) return;  // not made yet, or not ours to read
    const int dir_fd = dirfd(listing);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(listing)) {
        if (!is_ours(entry->d_name)) continue;
        struct stat info {};
        if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime > stale_temp_age.count()) (void)unlinkat(dir_fd, entry->d_name, 0);
    }
    closedir(listing);
}
