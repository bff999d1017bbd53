// The one silencer of the console: while it lives, nothing written to standard
// output or standard error, through stdio or straight to the descriptors,
// reaches them; what was printed before it comes out first, and printing works
// again after it.
#include "shell/quiet/quiet_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `body` in a child whose standard output and standard error are pipes,
// and returns what came out of each.
template <typename Body>
std::pair<std::string, std::string> outputs_of(Body body) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {"no pipe", ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    auto drain = [](int fd) {
        std::string text;
        char buffer[256];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        close(fd);
        return text;
    };
    // Small enough for the pipes' buffers: one is read after the other.
    std::string o = drain(out[0]), e = drain(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return {o, e};
}

TEST(QuietOutput, NothingReachesTheConsoleWhileItLives) {
    const auto [out, err] = outputs_of([] {
        std::printf("before, unflushed ");
        std::fputs("err before ", stderr);
        {
            const QuietOutput quiet;
            std::printf("stdio in the scope");
            std::fprintf(stderr, "stdio error in the scope");
            (void)!write(STDOUT_FILENO, "raw", 3);
            (void)!write(STDERR_FILENO, "raw error", 9);
            std::printf(" left in stdio's buffer at the scope's end");
        }
        std::printf("after\n");
        std::fputs("err after\n", stderr);
    });
    EXPECT_EQ(out, "before, unflushed after\n");
    EXPECT_EQ(err, "err before err after\n");
}

TEST(QuietOutput, ScopesNest) {
    const auto [out, err] = outputs_of([] {
        {
            const QuietOutput outer;
            {
                const QuietOutput inner;
                std::printf("inner");
            }
            std::printf("between");
            std::fputs("between", stderr);
        }
        std::printf("after");
        std::fputs("after", stderr);
    });
    EXPECT_EQ(out, "after");
    EXPECT_EQ(err, "after");
}

}  // namespace
