// Sound triggers, observed through the recording seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board_hooks.h"
#include "board/sound_triggers.h"
#include "board_fixture.h"

namespace {

using Sound = BoardTest;

// The call expected for a start. The 128 and 1000 are the same for all samples, so each comparison
// checks them along with the volume and loop.
SoundCall start(int sample, int volume, int loop = 0) {
    return {true, fake_sample(sample), volume, 128, 1000, loop};
}
// A stop is expected with zeros in all fields but the sample, so the recording seam must fill them
// in the same way.
SoundCall stop(int sample) { return {false, fake_sample(sample), 0, 0, 0, 0}; }

// Empties sound_calls as it reads it, so the next check sees only the calls made since. Used
// without its result, it drops the calls of a test's preparation.
std::vector<SoundCall> take_calls() {
    std::vector<SoundCall> calls;
    calls.swap(sound_calls);
    return calls;
}

// Bits 0-3 of port 3 are samples 0-3 and bits 0-4 of port 5 are samples 4-8, started from the
// lowest bit up. Only sample 0 loops.
TEST_F(Sound, EachBitStartsItsSampleAsTheTableSays) {
    port_out(3, 0x0F);
    EXPECT_EQ(take_calls(), (std::vector<SoundCall>{start(0, 128, 1), start(1, 100), start(2, 128), start(3, 100)}));
    port_out(5, 0x1F);
    EXPECT_EQ(take_calls(),
              (std::vector<SoundCall>{start(4, 255), start(5, 255), start(6, 255), start(7, 255), start(8, 128)}));
}

TEST_F(Sound, FallingBitsStopOnlyWhereTheTableSays) {
    port_out(3, 0x0F);
    port_out(5, 0x1F);
    take_calls();
    port_out(3, 0x00);
    EXPECT_EQ(take_calls(), (std::vector<SoundCall>{stop(0), stop(1), stop(2), stop(3)}));
    // Five bits fall, but samples 4-7 are left to play out; only bit 4, sample 8, is stopped.
    port_out(5, 0x00);
    EXPECT_EQ(take_calls(), (std::vector<SoundCall>{stop(8)}));
}

TEST_F(Sound, EdgeSequences) {
    // Each case lists all the calls its writes make together, in order. For 0x06 then 0x04, bits 1
    // and 2 rise at the first write, and at the second only bit 1 falls, so sample 1 stops and
    // sample 2 gets no call.
    const struct {
        const char* what;
        uint8_t port;
        std::vector<uint8_t> writes;
        std::vector<SoundCall> calls;
    } cases[] = {
        {"loop starts once, then stops", 3, {0x01, 0x01, 0x00}, {start(0, 128, 1), stop(0)}},
        {"sample 1 stops, sample 2 plays on", 3, {0x06, 0x04}, {start(1, 100), start(2, 128), stop(1)}},
        {"one-shots start again without being cut off",
         5,
         {0x0F, 0x00, 0x0F},
         {start(4, 255), start(5, 255), start(6, 255), start(7, 255), start(4, 255), start(5, 255), start(6, 255),
          start(7, 255)}},
        {"sample 8 starts, then stops", 5, {0x10, 0x00}, {start(8, 128), stop(8)}},
        {"bits with no effect", 3, {0xF0, 0x00, 0xF0}, {}},
        {"bits with no effect", 5, {0xE0, 0x00, 0xE0}, {}},
        {"a bit swap stops one and starts the other", 3, {0x02, 0x08}, {start(1, 100), stop(1), start(3, 100)}},
        {"the same value twice changes nothing", 5, {0x13, 0x13, 0x13}, {start(4, 255), start(5, 255), start(8, 128)}},
    };
    for (const auto& c : cases) {
        // Edges are taken against the last value written, so without this reset a case would start
        // from the one before it.
        last_port3 = last_port5 = 0;
        sound_calls.clear();
        for (uint8_t v : c.writes) port_out(c.port, v);
        EXPECT_EQ(sound_calls, c.calls) << c.what;
    }
}

TEST_F(Sound, FirstWriteCountsAgainstZeroAndIsRemembered) {
    port_out(3, 0xF0);
    EXPECT_TRUE(sound_calls.empty());
    EXPECT_EQ(last_port3, 0xF0);
    // Against the remembered 0xF0 only bit 0 is new. The upper bits have no sample, yet they are
    // kept in the memory with the rest.
    port_out(3, 0xF1);
    EXPECT_EQ(take_calls(), (std::vector<SoundCall>{start(0, 128, 1)}));
    port_out(5, 0xFF);
    EXPECT_EQ(take_calls(),
              (std::vector<SoundCall>{start(4, 255), start(5, 255), start(6, 255), start(7, 255), start(8, 128)}));
    EXPECT_EQ(last_port5, 0xFF);
}

TEST_F(Sound, BanksKeepTheirOwnEdgeMemory) {
    port_out(3, 0x01);
    take_calls();
    // The same value as port 3 already holds: with one memory for both ports there would be no
    // rising bit and sample 4 would stay silent.
    port_out(5, 0x01);
    EXPECT_EQ(take_calls(), (std::vector<SoundCall>{start(4, 255)}));
    port_out(3, 0x01);
    EXPECT_TRUE(sound_calls.empty());
}

TEST_F(Sound, SoundOffDoesNothingAtAll) {
    sound_enabled = 0;
    sample_bank = nullptr;  // with sound off no datafile is loaded
    // Rising and falling bits on both ports, so neither starts nor stops may get through, and the
    // edge memory must stay at 0.
    for (uint8_t v : {0xFF, 0x00, 0x1F, 0x0F}) {
        port_out(3, v);
        port_out(5, v);
    }
    EXPECT_TRUE(sound_calls.empty());
    EXPECT_EQ(last_port3, 0);
    EXPECT_EQ(last_port5, 0);
}

TEST_F(Sound, EdgeMemoryWrittenWhileOffIsNotUsedLater) {
    port_out(3, 0x01);
    take_calls();
    sound_enabled = 0;
    // If this 0 were remembered, the 1 written below would count as a rising bit and start sample
    // 0 again.
    port_out(3, 0x00);
    sound_enabled = 1;
    port_out(3, 0x01);  // still 1 as far as the triggers know: no new start
    EXPECT_TRUE(sound_calls.empty());
}

// The library calls themselves, with no sample bank behind them: nothing is played
// and nothing breaks, while the edges are still followed.
TEST_F(Sound, LibraryCallsWithoutASampleBankAreSkipped) {
    // Takes the place of the recording seam, so sound_calls shows nothing here and the edge memory
    // is what the test can look at.
    sound_start = library_start_sample;
    sound_stop = library_stop_sample;
    sample_bank = nullptr;
    port_out(3, 0x0F);
    port_out(5, 0x1F);
    port_out(3, 0x00);
    port_out(5, 0x00);
    EXPECT_EQ(last_port3, 0x00);
    port_out(3, 0x01);
    EXPECT_EQ(last_port3, 0x01);
}

// The observer hears every start and stop the triggers make, as they make them,
// and nothing while the triggers are muted or sound is off.
struct Observed {
    uint8_t sample;
    bool start;
    // 0 for a stop, as loop is false for one.
    uint8_t volume;
    bool loop;
    friend bool operator==(const Observed&, const Observed&) = default;
};
// At namespace scope so that the observer's lambda can reach it without a capture. It outlives a
// test, so it is cleared before use.
std::vector<Observed> observed;

TEST_F(Sound, ObserverHearsEveryStartAndStop) {
    observed.clear();
    sound_observer = [](uint8_t sample, bool start, uint8_t volume, bool loop) {
        observed.push_back({sample, start, volume, loop});
    };
    port_out(3, 0x03);
    port_out(3, 0x02);
    port_out(5, 0x11);
    // Bits 0 and 4 both fall, but only sample 8 is heard to stop: sample 4 is a one-shot, and no
    // stop call is made for it.
    port_out(5, 0x00);
    EXPECT_EQ(observed, (std::vector<Observed>{{0, true, 128, true}, {1, true, 100, false}, {0, false, 0, false},
                                              {4, true, 255, false}, {8, true, 128, false}, {8, false, 0, false}}));
    // The observer hears as many events as the seam gets calls, so it is told of calls made and
    // not of bits changed.
    EXPECT_EQ(take_calls().size(), observed.size());
    observed.clear();
    sound_muted = true;
    // Port 3 was left at 0x02, so unmuted this would start samples 0, 2 and 3.
    port_out(3, 0x0F);
    // Unmuted again before sound is switched off, so that the next write tests the switch alone.
    sound_muted = false;
    sound_enabled = 0;
    port_out(5, 0x1F);
    EXPECT_TRUE(observed.empty());
}

}  // namespace
