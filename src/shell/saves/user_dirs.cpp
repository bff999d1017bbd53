// The player's directories. The pictures directory is read from user-dirs.dirs
// here rather than by running xdg-user-dir, which is a shell script that sources
// the file: reading it ourselves runs nothing, and takes only the two forms the
// file's format allows.
#include "shell/saves/user_dirs.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include "shell/files/regular_file.h"

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path; the XDG conventions say
// to ignore any other value.
std::optional<fs::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

// The text of a double-quoted shell word after its opening quote, up to the
// closing one: backslash escapes $ ` " and itself; an unescaped $ or ` would
// expand, which the format does not allow. Nothing when it is not that.
std::optional<std::string> quoted_word(std::string_view text, std::string_view& rest) {
    std::string word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            rest = text.substr(i + 1);
            return word;
        }
        if (c == '$' || c == '`') return std::nullopt;
        if (c == '\\' && i + 1 < text.size() && std::string_view("$`\"\\").find(text[i + 1]) != std::string_view::npos)
            ++i;
        word += text[i];
    }
    return std::nullopt;  // no closing quote
}

bool only_blanks_or_comment(std::string_view rest) {
    const size_t k = rest.find_first_not_of(" \t");
    return k == std::string_view::npos || rest[k] == '#';
}

std::optional<fs::path> entry_value(std::string_view value, const fs::path& home) {
    if (value.empty() || value.front() != '"') return std::nullopt;
    value.remove_prefix(1);
    constexpr std::string_view home_word = "$HOME";
    fs::path base;
    if (value.starts_with(home_word)) {
        if (home.empty()) return std::nullopt;
        value.remove_prefix(home_word.size());
        if (!value.empty() && value.front() != '/' && value.front() != '"') return std::nullopt;  // $HOMEWORK
        base = home;
    } else if (value.empty() || value.front() != '/') {
        return std::nullopt;
    }
    std::string_view rest;
    const std::optional<std::string> word = quoted_word(value, rest);
    if (!word || !only_blanks_or_comment(rest)) return std::nullopt;
    if (base.empty()) return fs::path(*word);
    fs::path result = base;
    if (word->size() > 1) result /= word->substr(1);
    return result;
}

}  // namespace

std::optional<fs::path> pictures_entry(std::string_view text, const fs::path& home) {
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    std::optional<fs::path> found;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        if (!line.starts_with(key)) continue;  // comments and the other directories
        // As in the shell, a later assignment wins.
        if (auto value = entry_value(line.substr(key.size()), home)) found = std::move(value);
    }
    return found;
}

std::optional<fs::path> state_home() {
    if (auto dir = absolute_from_env("XDG_STATE_HOME")) return dir;
    if (auto home = absolute_from_env("HOME")) return *home / ".local" / "state";
    return std::nullopt;
}

std::optional<fs::path> data_home() {
    if (auto dir = absolute_from_env("XDG_DATA_HOME")) return dir;
    if (auto home = absolute_from_env("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

std::optional<fs::path> pictures_home() {
    const std::optional<fs::path> home = absolute_from_env("HOME");
    std::optional<fs::path> config = absolute_from_env("XDG_CONFIG_HOME");
    if (!config && home) config = *home / ".config";
    if (config) {
        constexpr size_t limit = 64 * 1024;  // a few lines of text
        const auto text = read_regular_file((*config / "user-dirs.dirs").c_str(), limit);
        if (text) {
            const std::string_view view(reinterpret_cast<const char*>(text->data()), text->size());
            if (auto named = pictures_entry(view, home.value_or(fs::path()))) return named;
        }
    }
    if (home) return *home / "Pictures";
    return std::nullopt;
}

int make_directories(const fs::path& path, mode_t mode) {
    fs::path partial;
    for (const fs::path& part : path) {
        partial /= part;
        if (mkdir(partial.c_str(), mode) == 0) continue;
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && stat(partial.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) continue;
            return ENOTDIR;
        }
        return error;
    }
    return 0;
}

const char* failure_reason(int error) {
    switch (error) {
        case ENOSPC: return "disk full";
        case EDQUOT: return "disk quota exceeded";
        case EACCES:
        case EPERM: return "permission denied";
        case EROFS: return "read-only file system";
        case ENOTDIR:
        case EEXIST: return "not a directory";
        case EISDIR: return "a directory is in the way";
        case ENOENT: return "no such directory";
        case ENAMETOOLONG: return "name too long";
        case ELOOP: return "too many symbolic links";
        case EFBIG: return "file too large";
        case EIO: return "input/output error";
        case ENOMEM: return "out of memory";
        case EMFILE:
        case ENFILE: return "too many open files";
        default: return "write failed";
    }
}
