// Paths in the current directory that are not regular files: what a player might
// leave where a ROM file or the sample bank should be.
#pragma once

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Makes a FIFO (no writer: a blocking open would wait for ever), a directory, a
// device (a symlink to /dev/zero), a symlink to the FIFO and a bound socket, each
// named `prefix` plus its kind; the socket closes with this object.
struct SpecialFiles {
    std::vector<std::string> paths;
    int socket_fd = -1;

    explicit SpecialFiles(const std::string& prefix) {
        const std::string fifo = prefix + "fifo", socket_path = prefix + "socket";
        if (mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
        std::filesystem::create_directory(prefix + "directory");
        std::filesystem::create_symlink("/dev/zero", prefix + "device");
        std::filesystem::create_symlink(fifo, prefix + "link-to-fifo");
        socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        if (socket_fd < 0 || bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("socket failed");
        paths = {fifo, prefix + "directory", prefix + "device", prefix + "link-to-fifo", socket_path};
    }
    ~SpecialFiles() {
        if (socket_fd >= 0)
            close(socket_fd);
    }
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;
};
