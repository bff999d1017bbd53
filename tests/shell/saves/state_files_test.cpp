// Saved states on disk: where they go, what a save survives, and every file a
// load refuses, changing nothing.
#include "shell/saves/state_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "as_nobody.h"
#include "board/board_hooks.h"
#include "board/crc32.h"
#include "board/snapshot_format.h"
#include "board_fixture.h"
#include "env_setting.h"
#include "non_regular_files.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Drives saving, path lookup and loading of state slots against a scratch directory. Before each
// test the board's globals are filled with known values and captured in one snapshot, which the
// tests save, damage and compare. Whole-slot tests go through the environment to a path, then save
// and load by name and number, while the refusal tests hand raw bytes straight to the file reader.
// Results are checked both as verdicts or reason texts and on disk, by listing directories and
// comparing bytes, so a stray temporary file or a half-replaced state shows.
class StateFiles : public BoardTest {
protected:
    // The base SetUp runs first, because the ROM checksum is computed from rom and the values set
    // here must not be overwritten by it. The snapshot comes last, once registers, countdown and
    // RAM hold their test values.
    void SetUp() override {
        BoardTest::SetUp();
        rom_image_crc = crc32_of(rom);
        game_variant = 2;
        instr_countdown = 1234;
        live_regs = {};
        live_regs.PC.set(0x1ABC);
        // Multiplying by an odd number makes any 256 neighbouring bytes all different, so RAM
        // restored at a shifted offset would not compare equal. It starts 7, 20, 33, and k = 20
        // gives 267, stored as 11.
        for (size_t k = 0; k < ram.size(); ++k) ram[k] = static_cast<uint8_t>(k * 13 + 7);
        take_board_snapshot(state);
    }

    ScratchDir scratch;
    // Must stay below scratch: members are initialised in declaration order, and this one reads
    // scratch.path.
    EnvSetting state_home{"XDG_STATE_HOME", (scratch.path / "state").c_str()};
    BoardSnapshot state;
};

// Recomputes the checksum over all but the last four bytes and writes it there low byte first, so
// 0x11223344 becomes 44 33 22 11. An altered file then passes the checksum test and is judged by
// the later checks instead. Needs at least four bytes.
std::vector<unsigned char> reseal(std::vector<unsigned char> bytes) {
    const uint32_t crc = crc32_of(std::span(bytes).first(bytes.size() - 4));
    for (int k = 0; k < 4; ++k) bytes[bytes.size() - 4 + k] = static_cast<unsigned char>(crc >> 8 * k);
    return bytes;
}

// Takes the bytes by value, so the caller's good file stays intact for the next case. The index is
// unchecked and must lie inside the file; the value is narrowed to one byte, so 255 + 1 would be
// stored as 0.
std::vector<unsigned char> with(std::vector<unsigned char> bytes, size_t at, unsigned char value) {
    bytes[at] = value;
    return bytes;
}

// Keeps the first length bytes. A length beyond the end would pad with zeros instead of cutting,
// so callers pass a shorter one.
std::vector<unsigned char> cut(std::vector<unsigned char> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST_F(StateFiles, ASavedSlotLoadsBackFromTheStateHome) {
    const SaveResult saved = save_state_slot("invrvnge", 3, state);
    ASSERT_TRUE(saved.saved) << saved.reason;
    const fs::path dir = scratch.path / "state" / "vexmoor";
    // The mask leaves just the nine read, write and execute bits, which must be exactly rwx for
    // the owner and nothing for anyone else.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << "made private";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{"invrvnge-3.state"}) << "no temporary file left";
    EXPECT_EQ(read_file(dir / "invrvnge-3.state"), encode_state_file(state));

    BoardSnapshot loaded;
    ASSERT_EQ(load_state_slot("invrvnge", 3, loaded), LoadVerdict::loaded);
    EXPECT_EQ(loaded, state);

    // A second save replaces the first.
    state.vector_toggle = 99;
    ASSERT_TRUE(save_state_slot("invrvnge", 3, state).saved);
    ASSERT_EQ(load_state_slot("invrvnge", 3, loaded), LoadVerdict::loaded);
    EXPECT_EQ(loaded.vector_toggle, 99);
}

// A set, because directory iteration has no fixed order. Links are listed under their own names,
// not followed. The directory has to exist, or the iterator throws.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A slot's file that is a symbolic link (the player keeps states in a synced
// folder): the save replaces the file the link leads to, in that file's own
// directory, and the link stays as it was; a load reads through it.
TEST_F(StateFiles, ASaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    const fs::path dir = scratch.path / "state" / "vexmoor";
    const fs::path synced = scratch.path / "synced";
    const fs::path slot = dir / "invrvnge-3.state";
    // Relative links resolve from the directory that holds the link, not from the working
    // directory: ../../synced/mine.state climbs from state/vexmoor to the scratch root. In the
    // two-link case hop says just mine.state, which therefore means the one inside synced.
    const struct {
        const char* what;
        fs::path link;                 // what the slot's link says
        std::vector<std::pair<fs::path, fs::path>> more;  // further links: name, what it says
        fs::path target;               // the file written
        bool target_there;             // before the save
    } cases[] = {
        {"an absolute link", synced / "mine.state", {}, synced / "mine.state", true},
        {"a relative link", "../../synced/mine.state", {}, synced / "mine.state", true},
        {"a link to a link", synced / "hop", {{synced / "hop", "mine.state"}}, synced / "mine.state", true},
        {"a link to no file yet", synced / "new.state", {}, synced / "new.state", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both directories are rebuilt for each case, since the exact listings below would
        // otherwise include files of the case before.
        fs::remove_all(dir);
        fs::remove_all(synced);
        fs::create_directories(dir);
        fs::create_directories(synced);
        // Three bytes that are no valid state, so the later comparison with the encoded snapshot
        // can hold only if the target was really replaced.
        if (c.target_there) write_file(c.target, {1, 2, 3});
        fs::create_symlink(c.link, slot);
        for (const auto& [name, to] : c.more) fs::create_symlink(to, name);
        // Taken after the links are made, so hop is already counted and only the target may be
        // added.
        const std::set<std::string> synced_before = names_in(synced);

        // Flips the lowest bit so that this case's state differs from the one saved in the
        // previous case.
        state.vector_toggle ^= 1;
        const SaveResult saved = save_state_slot("invrvnge", 3, state);
        ASSERT_TRUE(saved.saved) << saved.reason;
        EXPECT_TRUE(fs::is_symlink(slot)) << "the link stays";
        EXPECT_EQ(fs::read_symlink(slot), c.link);
        // symlink_status does not follow links, so this fails if the save had put a link where the
        // target belongs.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
        EXPECT_EQ(read_file(c.target), encode_state_file(state));
        EXPECT_EQ(names_in(dir), std::set<std::string>{"invrvnge-3.state"}) << "nothing beside the link";
        std::set<std::string> synced_after = synced_before;
        // Inserting a name already present changes nothing, so one line serves both kinds of case:
        // mine.state was there before, while new.state is added.
        synced_after.insert(c.target.filename().string());
        EXPECT_EQ(names_in(synced), synced_after) << "no temporary file left beside the target";
        BoardSnapshot loaded;
        ASSERT_EQ(load_state_slot("invrvnge", 3, loaded), LoadVerdict::loaded);
        EXPECT_EQ(loaded, state);
    }
}

// Three links that cannot be saved through: one whose target directory is absent, one that names
// itself, and one that ends at a directory. The save must report the particular reason and leave
// the link as the only entry, still saying what it said.
TEST_F(StateFiles, ALinkThatLeadsNowhereWritableFailsAndStays) {
    const fs::path dir = scratch.path / "state" / "vexmoor";
    const fs::path slot = dir / "invrvnge-3.state";
    const struct {
        const char* what;
        fs::path link;
        const char* reason;
    } cases[] = {
        {"into a missing directory", scratch.path / "gone" / "mine.state", "no such directory"},
        {"round in a loop", "invrvnge-3.state", "too many symbolic links"},
        {"to a directory", scratch.path, "a directory is in the way"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::create_symlink(c.link, slot);
        const SaveResult saved = save_state_slot("invrvnge", 3, state);
        EXPECT_FALSE(saved.saved);
        EXPECT_STREQ(saved.reason, c.reason);
        EXPECT_EQ(fs::read_symlink(slot), c.link);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"invrvnge-3.state"});
    }
    // The save creates its own state directory when needed, but must not create directories for a
    // link's target.
    EXPECT_FALSE(fs::exists(scratch.path / "gone"));
}

TEST_F(StateFiles, TheStateHomeFollowsTheXdgRules) {
    // Named strings rather than temporaries, because the table below keeps pointers from c_str()
    // into them.
    const std::string home = (scratch.path / "home").string(), xdg = (scratch.path / "xdg").string();
    const struct {
        const char* what;
        const char* xdg_state_home;
        const char* home;
        // Where the slot's file belongs; empty means that no usable directory can be found, so the
        // save must fail and the load find nothing.
        std::optional<fs::path> file;
    } cases[] = {
        {"XDG_STATE_HOME", xdg.c_str(), home.c_str(), fs::path(xdg) / "vexmoor/invaders-0.state"},
        {"no XDG_STATE_HOME", nullptr, home.c_str(), fs::path(home) / ".local/state/vexmoor/invaders-0.state"},
        {"a relative one is ignored", "rel", home.c_str(), fs::path(home) / ".local/state/vexmoor/invaders-0.state"},
        {"no home at all", nullptr, nullptr, std::nullopt},
        {"a relative home", nullptr, "rel", std::nullopt},
    };
    for (const auto& c : cases) {
        // Scoped to one pass of the loop, so a case's variables do not stay in force for the next.
        // A null value stands for a variable that is not set.
        EnvSetting x("XDG_STATE_HOME", c.xdg_state_home), h("HOME", c.home);
        EXPECT_EQ(state_slot_path("invaders", 0), c.file) << c.what;
        const SaveResult saved = save_state_slot("invaders", 0, state);
        EXPECT_EQ(saved.saved, c.file.has_value()) << c.what;
        if (c.file) EXPECT_TRUE(fs::is_regular_file(*c.file)) << c.what;
        else EXPECT_STREQ(saved.reason, "no home directory") << c.what;
        BoardSnapshot out;
        // Loading after the save shows that both work out the same path. Without a home the load
        // reports a missing state, not an error of its own.
        EXPECT_EQ(load_state_slot("invaders", 0, out), c.file ? LoadVerdict::loaded : LoadVerdict::missing) << c.what;
    }
    // Slot numbers are single digits, so 10 is the first one past the end and gets no path.
    EXPECT_EQ(state_slot_path("invaders", 10), std::nullopt);
}

// A slot whose path is longer than the system takes holds no state, as any other
// missing file; saving there says why it cannot.
TEST_F(StateFiles, ASlotWhosePathIsTooLongIsEmpty) {
    // Two different limits are tried: a single component of 300 characters, above the usual 255,
    // and a path of short components above 4096 in total. The loop adds five characters at a time
    // and stops at 4100.
    std::string deep;
    while (deep.size() <= 4096) deep += "/deep";
    for (const std::string& too_long : {"/" + std::string(300, 'n'), scratch.path.string() + deep}) {
        EnvSetting x("XDG_STATE_HOME", too_long.c_str());
        BoardSnapshot out;
        EXPECT_EQ(load_state_slot("invaders", 4, out), LoadVerdict::missing) << too_long.size();
        const SaveResult saved = save_state_slot("invaders", 4, state);
        EXPECT_FALSE(saved.saved);
        EXPECT_STREQ(saved.reason, "name too long");
    }
}

// Runs `save` as a user who may not write the state directory: as root, in a
// child that has become nobody (root may write anywhere); otherwise with the
// directory's write bits taken away. Returns the reason the save gave.
std::string save_without_write_permission(const fs::path& dir, const std::function<SaveResult()>& save) {
    const auto reason = [&save] {
        const SaveResult result = save();
        return result.saved ? std::string("saved") : std::string(result.reason);
    };
    // Permission bits do not hold root back, so removing them would let the save succeed; root
    // needs the child process instead.
    if (geteuid() != 0) {
        // Read and execute still allow listing and entering the directory, but no file can be
        // created or renamed in it.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        const std::string result = reason();
        // Write permission has to come back before returning, so that the directory can be changed
        // and cleaned up again.
        fs::permissions(dir, fs::perms::owner_all);
        return result;
    }
    return as_nobody(reason);
}

// What a failed save leaves: the previous state whole, and nothing else.
void expect_only_the_old_state(const fs::path& dir, const std::vector<unsigned char>& old) {
    // Compared as a list, which is enough because exactly one entry is expected and order cannot
    // matter.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{"invrvnge-3.state"});
    EXPECT_EQ(read_file(dir / "invrvnge-3.state"), old);
}

TEST_F(StateFiles, AnUnwritableStateDirectoryFailsTheSaveAndKeepsTheOldState) {
    ASSERT_TRUE(save_state_slot("invrvnge", 3, state).saved);
    const fs::path dir = scratch.path / "state" / "vexmoor";
    const auto old = read_file(dir / "invrvnge-3.state");
    // Opens the directories on the way down to other users, for the run as nobody. Without execute
    // permission on a parent the save would also say permission denied, but for never reaching the
    // state directory, and the test would pass without testing it.
    fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(scratch.path / "state", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Makes the new state differ from the saved one, so a save that went through would change the
    // file's bytes.
    state.vector_toggle ^= 1;
    EXPECT_EQ(save_without_write_permission(dir, [&] { return save_state_slot("invrvnge", 3, state); }),
              "permission denied");
    expect_only_the_old_state(dir, old);
}

// A write that fails halfway (here the file size limit; a full disk fails the
// same way) removes the temporary file and leaves the old state.
TEST_F(StateFiles, AWriteThatFailsHalfwayKeepsTheOldState) {
    ASSERT_TRUE(save_state_slot("invrvnge", 3, state).saved);
    const fs::path dir = scratch.path / "state" / "vexmoor";
    const auto old = read_file(dir / "invrvnge-3.state");
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Lowers only the soft limit. The hard limit is kept, because an unprivileged process could
    // not raise it again afterwards. A state file is larger than 4096 bytes, so the write gets
    // partway and then fails.
    const rlimit small{4096, limit.rlim_max};
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write return an error that the save can report.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    state.vector_toggle ^= 1;
    const SaveResult result = save_state_slot("invrvnge", 3, state);
    // The limit is lifted before the signal handler is put back, so the two are never in force
    // together, and before any check that might write output or return early.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_FALSE(result.saved);
    EXPECT_STREQ(result.reason, "file too large");
    expect_only_the_old_state(dir, old);
}

// An ordinary file holds the directory's name, so the directory can be neither created nor used,
// and the save has to say so.
TEST_F(StateFiles, AFileWhereTheStateDirectoryShouldBe) {
    write_file(scratch.path / "state" / "vexmoor", {1, 2, 3});
    const SaveResult result = save_state_slot("invrvnge", 3, state);
    EXPECT_FALSE(result.saved);
    EXPECT_STREQ(result.reason, "not a directory");
}

// Runs one good file through many single changes and expects a particular verdict for each, with
// the output snapshot left as it was.
TEST_F(StateFiles, EveryDamagedOrForeignFileIsRefusedAndChangesNothing) {
    const std::vector<unsigned char> good = encode_state_file(state);
    const size_t crc_at = good.size() - 4;
    const uint8_t unused_iff_bit = 0x20;
    std::vector<unsigned char> over_period = good;
    // The payload starts at byte 16 and the countdown lies 26 bytes into it, four bytes with the
    // low one first. One more than the period is the smallest value that must be refused.
    for (int k = 0; k < 4; ++k) over_period.at(16 + 26 + k) = static_cast<unsigned char>((instr_period + 1) >> 8 * k);
    // The verdicts also fix the order of the checks. A changed ROM checksum byte is damaged when
    // the file's own checksum is stale, but other_rom once resealed, so the file checksum is
    // judged first. The eight-byte foreign file is not_a_state rather than cut_short, so the magic
    // word is judged before the length.
    const struct {
        const char* what;
        std::optional<std::vector<unsigned char>> bytes;  // nothing: no file
        LoadVerdict verdict;
    } cases[] = {
        {"missing", std::nullopt, LoadVerdict::missing},
        {"empty", cut(good, 0), LoadVerdict::cut_short},
        {"cut inside the magic word", cut(good, 3), LoadVerdict::cut_short},
        {"cut inside the header", cut(good, 10), LoadVerdict::cut_short},
        {"the header alone", cut(good, 16), LoadVerdict::cut_short},
        {"cut inside the RAM", cut(good, 4000), LoadVerdict::cut_short},
        {"cut inside the file CRC", cut(good, good.size() - 1), LoadVerdict::cut_short},
        {"a byte too many", [&] { auto b = good; b.push_back(0); return b; }(), LoadVerdict::too_large},
        {"far too large", [&] { auto b = good; b.resize(200000); return b; }(), LoadVerdict::too_large},
        {"a flipped byte in the RAM", with(good, 5000, good[5000] ^ 0xFF), LoadVerdict::damaged},
        {"a flipped byte in the header", with(good, 9, good[9] ^ 0x01), LoadVerdict::damaged},
        {"a flipped bit in the file CRC", with(good, crc_at, good[crc_at] ^ 0x80), LoadVerdict::damaged},
        {"another kind of file", std::vector<unsigned char>{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, LoadVerdict::not_a_state},
        {"another set", reseal(with(good, 6, 1)), LoadVerdict::other_game},
        {"another image of the set", reseal(with(good, 8, good[8] ^ 0x40)), LoadVerdict::other_rom},
        {"a newer version", reseal(with(good, 4, 2)), LoadVerdict::other_version},
        {"a payload length of another layout", reseal(with(good, 12, good[12] + 1)), LoadVerdict::damaged},
        {"an interrupt bit no CPU sets", reseal(with(good, 16 + 24, unused_iff_bit)), LoadVerdict::damaged},
        {"a countdown beyond the period", reseal(over_period), LoadVerdict::damaged},
    };
    const fs::path file = "slot.state";
    for (const auto& c : cases) {
        fs::remove(file);
        if (c.bytes) write_file(file, *c.bytes);
        BoardSnapshot out;
        // A value unlike a fresh snapshot's, so a load that cleared the output before refusing
        // would be noticed.
        out.vector_toggle = 77;
        const BoardSnapshot before = out;
        EXPECT_EQ(read_state_file(file, out), c.verdict) << c.what;
        EXPECT_EQ(out, before) << c.what;
    }
    // The unaltered bytes must load through the same path and function, which shows that the
    // refusals above came from the changes alone.
    write_file(file, good);
    BoardSnapshot out;
    EXPECT_EQ(read_state_file(file, out), LoadVerdict::loaded);
    EXPECT_EQ(out, state);
}

// The refusal depends on the kind of file and not on its contents: each special path must give
// not_a_file, and the snapshot passed in must come back unchanged.
TEST_F(StateFiles, NothingButARegularFileIsRead) {
    const SpecialFiles specials("x-");
    for (const std::string& path : specials.paths) {
        BoardSnapshot out;
        const BoardSnapshot before = out;
        EXPECT_EQ(read_state_file(path, out), LoadVerdict::not_a_file) << path;
        EXPECT_EQ(out, before) << path;
    }
}

}  // namespace
