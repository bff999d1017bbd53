// Synthesizes our nine sound effects (the built-in set, and the demo's bank) as
// 16-bit mono WAV files.
//
//   effects_gen OUTDIR  writes OUTDIR/00_saucer.wav ... OUTDIR/08_saucer_hit.wav
//
// The file order is the order of the sound triggers: 0 saucer (loops), 1 shot,
// 2 player explosion, 3 alien explosion, 4-7 the four march notes, 8 saucer hit.
// Everything is computed from fixed formulas and a fixed-seed noise source, so
// the output is the same byte for byte on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int rate = 22050;
constexpr double tau = 2.0 * std::numbers::pi;

using Wave = std::vector<double>;

// A small xorshift generator: the same noise on every run and every host.
struct Noise {
    uint32_t state;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

int samples_for(double seconds) { return static_cast<int>(seconds * rate + 0.5); }

// Scales the wave so that its peak sits at `peak` of full scale: loud enough,
// never clipped.
void normalise(Wave& w, double peak) {
    double top = 0.0;
    for (double v : w)
        top = std::max(top, std::fabs(v));
    if (top > 0.0)
        for (double& v : w)
            v *= peak / top;
}

// Short linear ramps at both ends so a one-shot effect starts and stops without a click.
void soften_edges(Wave& w, double seconds) {
    const int n = std::min<int>(samples_for(seconds), static_cast<int>(w.size()) / 2);
    for (int i = 0; i < n; ++i) {
        const double g = static_cast<double>(i) / n;
        w[i] *= g;
        w[w.size() - 1 - i] *= g;
    }
}

// Saucer: a warbling tone. It lasts exactly two periods of the warble and a whole
// number of carrier cycles, so the phase comes back to zero at the end and the
// loop has no seam.
Wave saucer() {
    constexpr double length = 0.2, carrier = 550.0, warble = 10.0, depth = 120.0;
    const int n = samples_for(length);
    Wave w(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double phase =
            tau * carrier * t + depth / warble * (1.0 - std::cos(tau * warble * t));
        w[i] = std::sin(phase) + 0.25 * std::sin(3.0 * phase);
    }
    normalise(w, 0.6);
    return w;
}

// Shot: a quick falling chirp with a little grit.
Wave shot() {
    const int n = samples_for(0.32);
    Wave w(n);
    Noise noise{0x5EED0001u};
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double f = 1400.0 * std::pow(0.22, t);
        phase += tau * f / rate;
        const double env = std::exp(-4.0 * t);
        // A few odd harmonics give it edge without folding over the Nyquist limit.
        w[i] = env * (std::sin(phase) + 0.4 * std::sin(3.0 * phase) / 3.0 +
                      0.4 * std::sin(5.0 * phase) / 5.0 + 0.15 * noise.next());
    }
    normalise(w, 0.8);
    soften_edges(w, 0.003);
    return w;
}

// Noise through a one-pole low-pass whose corner falls as the sound fades.
Wave rumble(double seconds, double start_hz, double end_hz, double decay, uint32_t seed,
            double tone_hz) {
    const int n = samples_for(seconds);
    Wave w(n);
    Noise noise{seed};
    double lp = 0.0, phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double corner = start_hz * std::pow(end_hz / start_hz, t);
        const double a = 1.0 - std::exp(-tau * corner / rate);
        lp += a * (noise.next() - lp);
        phase += tau * tone_hz * (1.0 - 0.5 * t) / rate;
        const double env = std::exp(-decay * t) * std::min(1.0, t * 200.0);
        w[i] = env * (lp + 0.35 * std::sin(phase));
    }
    normalise(w, 0.85);
    soften_edges(w, 0.004);
    return w;
}

// March note: a low, round thump (a soft square with a falling envelope).
Wave march_note(double hz) {
    const int n = samples_for(0.16);
    Wave w(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double p = tau * hz * t;
        const double env = std::exp(-18.0 * t) * std::min(1.0, t * 400.0);
        w[i] = env * (std::sin(p) + std::sin(3.0 * p) / 3.0 + std::sin(5.0 * p) / 5.0);
    }
    normalise(w, 0.85);
    soften_edges(w, 0.004);
    return w;
}

// Saucer hit: a ringing tone that slides down while it warbles.
Wave saucer_hit() {
    const int n = samples_for(0.9);
    Wave w(n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double f = 900.0 * std::pow(0.3, t) * (1.0 + 0.08 * std::sin(tau * 14.0 * t * 0.9));
        phase += tau * f / rate;
        const double env = std::exp(-3.0 * t);
        w[i] = env * (std::sin(phase) + 0.4 * std::sin(2.0 * phase));
    }
    normalise(w, 0.75);
    soften_edges(w, 0.004);
    return w;
}

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool write_wav(const std::string& path, const Wave& w) {
    std::vector<uint8_t> out;
    const uint32_t data_bytes = static_cast<uint32_t>(w.size() * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_le(out, 36 + data_bytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);        // fmt chunk size
    put_le(out, 1, 2);         // PCM
    put_le(out, 1, 2);         // mono
    put_le(out, rate, 4);
    put_le(out, rate * 2, 4);  // bytes per second
    put_le(out, 2, 2);         // block align
    put_le(out, 16, 2);        // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, data_bytes, 4);
    for (double v : w) {
        const long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put_le(out, static_cast<uint32_t>(static_cast<int16_t>(s)) & 0xFFFF, 2);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        Wave wave;
    } bank[] = {
        {"00_saucer", saucer()},
        {"01_shot", shot()},
        {"02_player_hit", rumble(1.1, 2400.0, 180.0, 3.5, 0x5EED0002u, 55.0)},
        {"03_alien_hit", rumble(0.3, 5000.0, 700.0, 6.0, 0x5EED0003u, 220.0)},
        {"04_march_1", march_note(98.0)},
        {"05_march_2", march_note(87.3)},
        {"06_march_3", march_note(77.8)},
        {"07_march_4", march_note(73.4)},
        {"08_saucer_hit", saucer_hit()},
    };
    for (const auto& s : bank) {
        const std::string path = dir + "/" + s.name + ".wav";
        if (!write_wav(path, s.wave)) {
            std::fprintf(stderr, "effects_gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
