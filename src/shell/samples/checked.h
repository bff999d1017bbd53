// What a reader of the player's sample files gives back: what it read, or why it
// refused the input, as a short lower-case reason for the player ("its data
// chunk runs past the end of the file"). The source that read the file puts the
// file's name in front (`in`), so that start-up can print the whole line:
// "samples/einv.zip: 3.wav: its data chunk runs past the end of the file".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "shell/files/regular_file.h"

// A refusal on its way up, to become any reader's Checked<T>.
struct Refusal {
    std::string why;
};

template <typename T>
struct Checked {
    std::optional<T> value;
    std::string why;  // empty while there is a value

    Checked(T v) : value(std::move(v)) {}  // NOLINT: a reader returns what it read
    Checked(Refusal r) : why(std::move(r.why)) {}  // NOLINT: or why not

    explicit operator bool() const { return value.has_value(); }
    T& operator*() { return *value; }
    const T& operator*() const { return *value; }
    T* operator->() { return &*value; }
    const T* operator->() const { return &*value; }

    // The refusal of a reader below, passed on as this reader's.
    Refusal refusal() && { return {std::move(why)}; }
};

// `refusal` said of `name`: "name: why".
inline Refusal in(const std::string& name, Refusal refusal) {
    return {name + ": " + refusal.why};
}

// Why the file at `path`, read with a limit of `limit` bytes (whole MiB), could
// not be read, as a refusal that names it: "samples/einv/3.wav: no such file",
// "vexmoor.dat: larger than 128 MiB".
inline Refusal unreadable(const std::string& path, FileProblem problem, size_t limit) {
    if (problem == FileProblem::too_large)
        return {path + ": larger than " + std::to_string(limit >> 20) + " MiB"};
    return {path + ": " + file_problem_text(problem)};
}
