// Opening only regular files: looked up before they are opened, never opened
// when they are anything else, and refused when another file takes their place
// between the look-up and the open.
#include "shell/files/regular_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "non_regular_files.h"
#include "scratch_dir.h"

namespace {

// While set, every open in this test program is recorded, and `before_open`
// runs first.
bool recording = false;
std::vector<std::string> opened;
std::function<void()> before_open;

}  // namespace

// Stands in for the C library's open throughout this test program (the reader
// under test calls it by name), passing every call on.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    static const auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    if (recording) {
        opened.emplace_back(path);
        if (before_open)
            before_open();
    }
    return real(path, flags, mode);
}

namespace {

class RegularFile : public ::testing::Test {
protected:
    ScratchDir dir;
    void SetUp() override {
        opened.clear();
        before_open = nullptr;
        recording = true;
    }
    void TearDown() override {
        recording = false;
        before_open = nullptr;
    }
    static bool was_opened(const std::string& path) {
        return std::find(opened.begin(), opened.end(), path) != opened.end();
    }
};

TEST_F(RegularFile, AnythingElseIsNeverOpened) {
    // Each says what it is: the FIFO, the directory, the device, the symlink to
    // the FIFO and the socket, in that order.
    const SpecialFiles special("");
    const FileProblem kinds[] = {FileProblem::fifo, FileProblem::directory, FileProblem::device, FileProblem::fifo,
                                 FileProblem::socket};
    ASSERT_EQ(special.paths.size(), std::size(kinds));
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const std::string& path = special.paths[k];
        FileProblem problem = FileProblem::none;
        EXPECT_EQ(open_regular_file(path.c_str(), &problem), -1) << path;
        EXPECT_EQ(problem, kinds[k]) << path;
        EXPECT_FALSE(was_opened(path)) << path;
        problem = FileProblem::none;
        EXPECT_FALSE(read_regular_file(path.c_str(), 100, &problem)) << path;
        EXPECT_EQ(problem, kinds[k]) << path;
    }
    FileProblem problem = FileProblem::none;
    EXPECT_EQ(open_regular_file("missing", &problem), -1);
    EXPECT_EQ(problem, FileProblem::missing);
    EXPECT_FALSE(was_opened("missing"));

    write_file("regular", {1, 2, 3});
    std::filesystem::create_symlink("regular", "link");
    for (const char* path : {"regular", "link"}) {
        const int fd = open_regular_file(path);
        EXPECT_GE(fd, 0) << path;
        EXPECT_TRUE(was_opened(path)) << path;
        close(fd);
    }
}

TEST_F(RegularFile, AFileSwappedInBeforeTheOpenIsRefused) {
    const struct {
        const char* what;
        std::function<void()> swap;
    } swaps[] = {
        {"another regular file", [] { std::filesystem::rename("other", "looked-up"); }},
        {"a FIFO (not waited on)",
         [] {
             std::filesystem::remove("looked-up");
             ASSERT_EQ(mkfifo("looked-up", 0600), 0);
         }},
        {"a symlink to another file", [] {
             std::filesystem::remove("looked-up");
             std::filesystem::create_symlink("other", "looked-up");
         }},
    };
    auto lay_out = [](const std::function<void()>& swap) {
        std::filesystem::remove("looked-up");
        write_file("looked-up", {1});
        write_file("other", {2});
        before_open = swap;
    };
    for (const auto& s : swaps) {
        SCOPED_TRACE(s.what);
        FileProblem problem = FileProblem::none;
        lay_out(s.swap);
        EXPECT_EQ(open_regular_file("looked-up", &problem), -1);
        EXPECT_EQ(problem, FileProblem::changed);
        lay_out(s.swap);
        problem = FileProblem::none;
        EXPECT_FALSE(read_regular_file("looked-up", 100, &problem));
        EXPECT_EQ(problem, FileProblem::changed);
        before_open = nullptr;
    }
    // The same file opened again after the look-up is no swap.
    std::filesystem::remove("looked-up");
    write_file("looked-up", {1});
    EXPECT_EQ(read_regular_file("looked-up", 100), std::vector<uint8_t>{1});
}

TEST_F(RegularFile, WholeFilesWithinTheirLimit) {
    write_file("four", {1, 2, 3, 4});
    write_file("empty", {});
    EXPECT_EQ(read_regular_file("four", 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    FileProblem problem = FileProblem::none;
    EXPECT_FALSE(read_regular_file("four", 3, &problem));
    EXPECT_EQ(problem, FileProblem::too_large);
    EXPECT_EQ(read_regular_file("empty", 0), std::vector<uint8_t>{});
}

TEST_F(RegularFile, AFailedReadIsNoShortFile) {
    // A read of a directory's descriptor fails (EISDIR): a read that fails, not
    // a file that ends.
    std::filesystem::create_directory("folder");
    const int fd = ::open("folder", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    uint8_t buffer[4];
    EXPECT_FALSE(read_up_to(fd, buffer, sizeof buffer));
    close(fd);

    write_file("two", {7, 8});
    const int file = open_regular_file("two");
    ASSERT_GE(file, 0);
    EXPECT_EQ(read_up_to(file, buffer, sizeof buffer), size_t{2});
    close(file);
}

}  // namespace
