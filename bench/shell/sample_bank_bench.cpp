// Reading sample banks that are built to cost the most: time per bank, and the
// peak memory of reading the worst of them in a process of its own.
//   NestedStreams    a few KB of file: compressed datafiles nested six deep,
//                    each the stream of the next, the innermost holding a 108 MiB
//                    object, all expanded together just within the 128 MiB cap.
//                    Reports peak_rss_MiB, the whole process's high-water mark
//                    (VmHWM) when a fresh process reads it from its file.
//   TinyObjects      a compressed nested datafile of 6 million 1-byte objects,
//                    each stored compressed.
//   PropertyFlood    the nine samples led by 320,000 properties.
//   DemoBank         the demo's own bank, the ordinary case.
// Every case must read in well under 0.3 s, and the nested one under 140 MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "shell/samples/bank/bank_format.h"
#include "shell/samples/bank/datafile_source.h"
#include "shell/samples/sample_bank.h"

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

// The peak memory of a fresh process that reads the bank from its file as the
// program does, made into the library's samples.
double peak_rss_mib(const Bytes& file) {
    char path[] = "/tmp/vexmoor-bench-bank-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
        return -1;
    close(fd);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        execl(self_path.c_str(), self_path.c_str(), "--peak-rss", path, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    char text[64] = {};
    const ssize_t got = read(pipe_fds[0], text, sizeof text - 1);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    unlink(path);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atof(text) / 1024.0;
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

// The child of peak_rss_mib: reads the bank, then prints its VmHWM in KiB.
int report_peak(const char* path) {
    const auto set = read_datafile_samples(path);
    if (!set || make_sample_bank(*set) == nullptr)
        return 1;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak-rss") == 0)
        return report_peak(argv[2]);
    self_path = "/proc/self/exe";
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0)
        self_path.assign(resolved, static_cast<size_t>(n));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
