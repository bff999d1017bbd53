// A fresh temporary directory that a test works in: made current on creation,
// removed (and the old current directory restored) on destruction.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// Moves the process-wide current directory into a scratch tree, so relative paths given to
// write_file and read_file resolve there for as long as the guard lives.
struct ScratchDir {
    std::filesystem::path path;
    std::filesystem::path previous;

    ScratchDir() : previous(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vexmoor-shell-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern must be writable and afterwards holds the
        // real name.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        // Step out before deleting the tree; the error_code overloads report failure without
        // throwing from a destructor.
        std::filesystem::current_path(previous, ec);
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline void write_file(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    // A bare name such as bank0.wav has no parent to create.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as empty.
inline std::vector<unsigned char> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
