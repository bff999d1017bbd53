// Running a piece of a test as a user who is not root, for tests of permissions:
// root may read and write anything.
#pragma once

#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a child that has become nobody when this process is root, and
// here otherwise. Returns what it returned, or "no pipe" / "child failed".
inline std::string as_nobody(const std::function<std::string()>& work) {
    if (geteuid() != 0) return work();
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        const std::string result = work();
        (void)!write(pipe_fds[1], result.data(), result.size());
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string result;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(got));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}
