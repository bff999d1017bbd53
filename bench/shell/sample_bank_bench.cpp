// Reading sample banks that are built to cost the most: time per bank, and the
// peak memory of reading the worst of them in a process of its own. Then
// start-up's audio step (load_game_samples) for every kind of hostile input
// that fuzz/refused_inputs.py builds, laid out at full size as a player lays out
// a set (nine such files, the archive or the bank), and for the largest good
// sets the caps allow, in a folder and in an archive: the time of one load, and
// the peak memory of a fresh process that loads it.
//   NestedStreams    a few KB of file: compressed datafiles nested six deep,
//                    each the stream of the next, the innermost holding a 108 MiB
//                    object, all expanded together just within the 128 MiB cap.
//                    Reports peak_rss_MiB, the whole process's high-water mark
//                    (VmHWM) when a fresh process reads it from its file.
//   TinyObjects      a compressed nested datafile of 6 million 1-byte objects,
//                    each stored compressed.
//   PropertyFlood    the nine samples led by 320,000 properties.
//   DemoBank         the demo's own bank, the ordinary case.
//   Refused/<kind>   each kind of hostile input, refused.
//   LargestFolderSet, LargestArchiveSet, LargestStoredArchive
//                    nine 8-bit WAV files of 64 MiB in all, in samples/invaders/,
//                    deflated in samples/invaders.zip, and stored there beside
//                    a member of 63 MiB (an archive of 127 MiB), loaded.
// Every bank must read in well under 0.3 s, and the nested one under 140 MiB.
// Every load of the audio step must take under 1 s on its own, and hold no more
// than the caps of its source allow (a folder's 64 MiB of samples and one file
// of 16 MiB; an archive's 128 MiB and 64 MiB) plus 64 MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <allegro.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "shell/samples/bank/bank_format.h"
#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/sample_bank.h"
#include "shell/samples/sample_sources.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_id(Bytes& out, const char* id) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<uint8_t>(id[k]));
}

// A greedy LZSS packer for the very repetitive data below: it looks for a match
// only at a few distances, the one it used last first. Its matches are 16 bytes
// at most, so that the ring positions it names repeat every 256 references and
// its own output repeats every 544 bytes (256 references and their 32 flag
// bytes): a distance it tries too, so each level of nesting packs the next.
constexpr size_t period = 544;
constexpr size_t longest = 16;

Bytes pack(const Bytes& data) {
    Bytes out;
    size_t flags_at = 0;
    int items = 8;
    size_t last = 1;
    auto item = [&](bool literal) {
        if (items == 8) {
            flags_at = out.size();
            out.push_back(0);
            items = 0;
        }
        if (literal)
            out[flags_at] |= static_cast<uint8_t>(1 << items);
        ++items;
    };
    auto match = [&](size_t n, size_t back) {
        size_t length = 0;
        while (length < longest && n + length < data.size() && data[n + length] == data[n + length - back])
            ++length;
        return length;
    };
    for (size_t n = 0; n < data.size();) {
        size_t best = 0, best_back = 0;
        auto consider = [&](size_t d) {
            if (d == 0 || d > n || best == longest)
                return;
            const size_t length = match(n, d);
            if (length > best) {
                best = length;
                best_back = d;
            }
        };
        consider(last);
        consider(period);
        for (size_t d = 1; d <= 64; ++d)
            consider(d);
        if (best < 3) {
            item(true);
            out.push_back(data[n++]);
            continue;
        }
        const size_t position = (4078 + n - best_back) & 4095;
        item(false);
        out.push_back(static_cast<uint8_t>(position));
        out.push_back(static_cast<uint8_t>((position >> 4 & 0xF0) | (best - 3)));
        last = best_back;
        n += best;
    }
    return out;
}

// A nested datafile of `count` objects, each as `object` (already laid out).
Bytes datafile_of(uint32_t count, const Bytes& object) {
    Bytes out;
    put32(out, count);
    for (uint32_t k = 0; k < count; ++k)
        out.insert(out.end(), object.begin(), object.end());
    return out;
}

Bytes packed_object(const char* type, const Bytes& contents) {
    const Bytes packed = pack(contents);
    Bytes out;
    put_id(out, type);
    put32(out, static_cast<uint32_t>(packed.size()));
    put32(out, static_cast<uint32_t>(-static_cast<int64_t>(contents.size())));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// The file: the nine samples, then `tail`, one more object.
Bytes bank_file(const Bytes& tail) {
    Bytes out;
    put_id(out, "slh.");
    put_id(out, "ALL.");
    put32(out, sample_bank_samples + 1);
    for (int k = 0; k < sample_bank_samples; ++k) {
        put_id(out, "SAMP");
        put32(out, 12);
        put32(out, 12);
        out.insert(out.end(), {0, 8, 0x2B, 0x11, 0, 0, 0, 4, 0x80, 0x90, 0x80, 0x70});
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// `inner`'s contents wrapped in compressed nested datafiles, `levels` deep.
Bytes nested(Bytes inner, int levels) {
    for (int k = 0; k < levels; ++k)
        inner = datafile_of(1, packed_object("FILE", inner));
    return packed_object("FILE", inner);
}

Bytes nested_streams() {
    constexpr uint32_t big = 108u << 20;
    Bytes object;
    put_id(object, "DATA");
    put32(object, big);
    put32(object, big);
    object.resize(object.size() + big, 0);
    return bank_file(nested(datafile_of(1, object), 5));
}

Bytes tiny_objects() {
    const Bytes tiny = {'D', 'A', 'T', 'A', 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x2A};  // one literal
    return bank_file(nested(datafile_of(6'000'000, tiny), 5));
}

Bytes property_flood() {
    Bytes out;
    put_id(out, "slh.");
    put_id(out, "ALL.");
    put32(out, sample_bank_samples);
    for (int k = 0; k < sample_bank_samples; ++k) {
        for (int p = 0; p < (k == 0 ? 320'000 : 0); ++p) {
            put_id(out, "prop");
            put_id(out, "NAME");
            put32(out, 0);
        }
        put_id(out, "SAMP");
        put32(out, 12);
        put32(out, 12);
        out.insert(out.end(), {0, 8, 0x2B, 0x11, 0, 0, 0, 4, 0x80, 0x90, 0x80, 0x70});
    }
    return out;
}

Bytes demo_bank() {
    std::ifstream in(DEMO_DATAFILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void read_bank(benchmark::State& state, Bytes (*make)()) {
    const Bytes file = make();
    if (!datafile_samples(file)) {
        state.SkipWithError("the bank was refused");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(datafile_samples(file));
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

std::string self_path;

// The peak memory of a fresh process of this program run with `mode` and
// `path`, which prints its VmHWM in KiB.
double child_peak_rss_mib(const char* mode, const char* path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        execl(self_path.c_str(), self_path.c_str(), mode, path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    char text[64] = {};
    const ssize_t got = read(pipe_fds[0], text, sizeof text - 1);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text) / 1024.0;
}

// The peak memory of a fresh process that reads the bank from its file as the
// program does, made into the library's samples.
double peak_rss_mib(const Bytes& file) {
    char path[] = "/tmp/vexmoor-bench-bank-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
        return -1;
    close(fd);
    const double peak = child_peak_rss_mib("--peak-rss", path);
    unlink(path);
    return peak;
}

void BM_NestedStreams(benchmark::State& state) {
    read_bank(state, nested_streams);
    state.counters["peak_rss_MiB"] = peak_rss_mib(nested_streams());
}
BENCHMARK(BM_NestedStreams)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TinyObjects(benchmark::State& state) {
    read_bank(state, tiny_objects);
}
BENCHMARK(BM_TinyObjects)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PropertyFlood(benchmark::State& state) {
    read_bank(state, property_flood);
}
BENCHMARK(BM_PropertyFlood)->Unit(benchmark::kMillisecond);

void BM_DemoBank(benchmark::State& state) {
    read_bank(state, demo_bank);
}
BENCHMARK(BM_DemoBank)->Unit(benchmark::kMillisecond);

int print_peak() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            long kib = 0;
            status >> kib;
            std::printf("%ld\n", kib);
            return 0;
        }
    return 1;
}

// The child of peak_rss_mib: reads the bank, then prints its VmHWM in KiB.
int report_peak(const char* path) {
    auto set = read_datafile_samples(path);
    if (!set || make_sample_bank(*std::move(set.value)) == nullptr)
        return 1;
    return print_peak();
}

// ---- start-up's audio step

std::filesystem::path layouts;

// Start-up's audio step in `directory`, as the program runs it for game 0;
// whether the samples loaded.
bool load_in(const std::filesystem::path& directory) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    const auto loaded = load_game_samples("invaders");
    std::filesystem::current_path(before);
    if (loaded)
        unload_datafile(*loaded);
    return static_cast<bool>(loaded);
}

// The child of the audio step's cases: loads in the directory, then prints its
// VmHWM in KiB (whether it loaded or not).
int report_load_peak(const char* directory) {
    (void)load_in(directory);
    return print_peak();
}

void audio_step(benchmark::State& state, const std::filesystem::path& directory, bool loads) {
    if (load_in(directory) != loads) {
        state.SkipWithError(loads ? "the set was refused" : "the input was loaded");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(load_in(directory));
    state.counters["peak_rss_MiB"] = child_peak_rss_mib("--peak-rss-load", directory.c_str());
}

// An archive at `path` of `files` named 0.wav ... 8.wav, and of `other` as
// other.bin when it is not empty, deflated or stored.
bool write_archive(const std::filesystem::path& path, const std::vector<Bytes>& files, const Bytes& other,
                   bool deflated) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr)
        return false;
    auto add = [&](const std::string& name, const Bytes& bytes) {
        zip_source_t* source = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t at = zip_file_add(z, name.c_str(), source, 0);
        return at >= 0 && zip_set_file_compression(z, static_cast<zip_uint64_t>(at),
                                                   deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
    };
    bool sound = true;
    for (size_t k = 0; k < files.size(); ++k)
        sound = sound && add(std::to_string(k) + ".wav", files[k]);
    if (!other.empty())
        sound = sound && add("other.bin", other);
    return zip_close(z) == 0 && sound;
}

// Nine 8-bit mono WAV files of 64 MiB in all, headers and all, the most a set
// may hold: in samples/invaders/ under `folder`, deflated in
// samples/invaders.zip under `archive`, and stored beside another member of
// 63 MiB under `stored`, an archive just within its cap of 128 MiB.
bool write_largest_sets(const std::filesystem::path& folder, const std::filesystem::path& archive,
                        const std::filesystem::path& stored) {
    std::filesystem::create_directories(folder / "samples" / "invaders");
    std::filesystem::create_directories(archive / "samples");
    std::filesystem::create_directories(stored / "samples");
    const size_t frames = (size_t{64} << 20) / sample_bank_samples - 44;
    std::vector<Bytes> files;
    for (int k = 0; k < sample_bank_samples; ++k) {
        Bytes b = {'R', 'I', 'F', 'F'};
        auto put = [&b](uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(static_cast<uint32_t>(36 + frames), 4);
        for (char c : std::string("WAVEfmt "))
            b.push_back(static_cast<uint8_t>(c));
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(22050, 4);
        put(22050, 4);
        put(1, 2);
        put(8, 2);
        for (char c : std::string("data"))
            b.push_back(static_cast<uint8_t>(c));
        put(static_cast<uint32_t>(frames), 4);
        for (size_t f = 0; f < frames; ++f)
            b.push_back(static_cast<uint8_t>(128 + (f * static_cast<size_t>(k + 3) / 7) % 90));
        std::ofstream(folder / "samples" / "invaders" / (std::to_string(k) + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        files.push_back(std::move(b));
    }
    return write_archive(archive / "samples" / "invaders.zip", files, {}, true) &&
           write_archive(stored / "samples" / "invaders.zip", files, Bytes(size_t{63} << 20, 0x55), false);
}

// Lays out every kind of hostile input (fuzz/refused_inputs.py) and the largest
// sets under a scratch directory, and registers a case for each.
bool register_audio_step_cases() {
    char scratch[] = "/tmp/vexmoor-bench-layouts-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return false;
    layouts = scratch;
    const std::string command = std::string("'") + PYTHON3 + "' '" + REFUSED_INPUTS + "' layouts '" +
                                (layouts / "refused").string() + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    std::vector<std::filesystem::path> kinds;
    for (const auto& entry : std::filesystem::directory_iterator(layouts / "refused"))
        kinds.push_back(entry.path());
    std::sort(kinds.begin(), kinds.end());
    for (const std::filesystem::path& dir : kinds) {
        benchmark::RegisterBenchmark(("Refused/" + dir.filename().string()).c_str(),
                                     [dir](benchmark::State& state) { audio_step(state, dir, false); })
            ->Unit(benchmark::kMillisecond);
    }
    if (!write_largest_sets(layouts / "folder", layouts / "archive", layouts / "stored"))
        return false;
    benchmark::RegisterBenchmark("LargestFolderSet", [](benchmark::State& state) {
        audio_step(state, layouts / "folder", true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LargestArchiveSet", [](benchmark::State& state) {
        audio_step(state, layouts / "archive", true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LargestStoredArchive", [](benchmark::State& state) {
        audio_step(state, layouts / "stored", true);
    })->Unit(benchmark::kMillisecond);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-rss") == 0)
        return report_peak(argv[2]);
    // Making samples needs the library's core, as start-up has it.
    if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) {
        std::fputs("the library would not start\n", stderr);
        return 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-rss-load") == 0)
        return report_load_peak(argv[2]);
    self_path = "/proc/self/exe";
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0)
        self_path.assign(resolved, static_cast<size_t>(n));
    if (!register_audio_step_cases()) {
        std::fputs("laying out the audio step's inputs failed\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(layouts, ignored);
    return 0;
}
