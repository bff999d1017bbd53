// The board's state taken and put back, as bytes, and kept in the rewind ring.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "board/board_hooks.h"
#include "board/board_snapshot.h"
#include "board/input_ports.h"
#include "board/interrupt_pacing.h"
#include "board/picture.h"
#include "board/rewind_ring.h"
#include "board/snapshot_format.h"
#include "board/sound_triggers.h"
#include "board_fixture.h"
#include "cpu/cpu.h"

namespace {

class Snapshot : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // BoardTest::SetUp leaves these two alone. Both go into a snapshot, so they need fixed
        // values before a test takes one.
        rom_image_crc = 0x12345678;
        instr_countdown = 0;
    }
};

// Every part of the board set to values of its own, drawn from `seed`; video RAM
// through mem_write, as the game writes it, so that the picture shows it.
void scramble_board(uint32_t seed) {
    // A fixed seed gives the same board on every run, and two different seeds give boards a test
    // can tell apart.
    std::mt19937 random(seed);
    const auto byte = [&] { return static_cast<uint8_t>(random()); };
    for (RegPair* p : {&live_regs.AF, &live_regs.BC, &live_regs.DE, &live_regs.HL, &live_regs.IX, &live_regs.IY,
                       &live_regs.PC, &live_regs.SP, &live_regs.AF_alt, &live_regs.BC_alt, &live_regs.DE_alt,
                       &live_regs.HL_alt})
        p->set(static_cast<uint16_t>(random()));
    // HALTED is left out of the mask, because a halted CPU with interrupts disabled is a state
    // decode_payload refuses.
    live_regs.IFF = byte() & (IFF1 | IM1 | IM2 | IFF2);
    live_regs.I = byte();
    // The modulus is one more than the period, so both 0 and instr_period can be drawn; these are
    // the limits a snapshot may hold.
    instr_countdown = static_cast<int32_t>(random() % (instr_period + 1));
    for (uint32_t a = 0x2000; a < 0x4000; ++a) mem_write(static_cast<uint16_t>(a), byte());
    shift_amount = byte();
    shift_hi = byte();
    shift_lo = byte();
    last_port3 = byte();
    last_port5 = byte();
    vector_toggle = byte();
}

// The two pointers select the vector's iterator-range constructor, which copies the whole picture.
// Adding sizeof, a count of bytes, to an element pointer is right only while an element is one
// byte.
std::vector<uint8_t> picture_now() { return {&picture[0][0], &picture[0][0] + sizeof picture}; }

TEST_F(Snapshot, PutBackGivesTheBoardAndThePictureOfTheMomentOfTaking) {
    scramble_board(1);
    // These are copies, not references, so the second scramble cannot alter what the board is
    // compared with later.
    const CpuRegisters regs = live_regs;
    const int32_t countdown = instr_countdown;
    const std::vector<uint8_t> ram_then = ram, picture_then = picture_now();
    const uint8_t then[] = {shift_amount, shift_hi, shift_lo, last_port3, last_port5, vector_toggle};
    BoardSnapshot snapshot;
    take_board_snapshot(snapshot);

    scramble_board(2);
    // If both seeds gave the same picture, the final comparison would pass without anything having
    // been put back.
    ASSERT_NE(picture_now(), picture_then);
    (void)take_changes();
    // The changes noted by the second scramble were taken and dropped just above, so whatever
    // take_changes returns after this call comes from putting the snapshot back.
    ASSERT_TRUE(put_board_snapshot(snapshot));
    EXPECT_EQ(live_regs, regs);
    EXPECT_EQ(instr_countdown, countdown);
    EXPECT_EQ(ram, ram_then);
    const uint8_t now[] = {shift_amount, shift_hi, shift_lo, last_port3, last_port5, vector_toggle};
    EXPECT_EQ(std::memcmp(now, then, sizeof now), 0);
    EXPECT_EQ(picture_now(), picture_then);
    // And the host is told to bring what changed to its screen.
    EXPECT_FALSE(take_changes().empty());
}

TEST_F(Snapshot, ARecordThatDoesNotFitIsRefusedAndChangesNothing) {
    scramble_board(3);
    BoardSnapshot good;
    take_board_snapshot(good);
    // Each case spoils one field of a good snapshot. The fixture's game is 0, so 3 is another set;
    // flipping the lowest checksum bit turns 0x12345678 into 0x12345679; the countdowns lie one
    // step outside each end of the allowed range 0 to instr_period.
    const struct {
        const char* what;
        void (*spoil)(BoardSnapshot&);
        SnapshotFit fit;
    } cases[] = {
        {"another set", [](BoardSnapshot& s) { s.game = 3; }, SnapshotFit::other_game},
        {"another image of the set", [](BoardSnapshot& s) { s.rom_crc ^= 1; }, SnapshotFit::other_rom},
        {"a countdown below the period", [](BoardSnapshot& s) { s.instr_countdown = -1; }, SnapshotFit::outside_period},
        {"a countdown above it", [](BoardSnapshot& s) { s.instr_countdown = instr_period + 1; },
         SnapshotFit::outside_period},
    };
    for (const auto& c : cases) {
        BoardSnapshot spoilt = good;
        // RAM differs from the board's as well, so a put that copied RAM before noticing the
        // misfit would show up in the comparison with good.
        spoilt.work_ram.fill(0xA5);
        c.spoil(spoilt);
        EXPECT_EQ(snapshot_fit(spoilt), c.fit) << c.what;
        EXPECT_FALSE(put_board_snapshot(spoilt)) << c.what;
        BoardSnapshot after;
        take_board_snapshot(after);
        EXPECT_EQ(after, good) << c.what;
    }
    // The unspoilt snapshot still fits, which shows that each refusal above came from the one
    // spoilt field.
    EXPECT_EQ(snapshot_fit(good), SnapshotFit::fits);
}

// A load stops every effect before the board changes; afterwards the looping
// effect sounds again if the loaded port 3 holds its bit, and nothing else starts.
TEST_F(Snapshot, SoundAcrossALoad) {
    stop_all_effects();
    // One stop is expected for each of the nine samples, in index order. Comparing whole vectors
    // also rules out an extra call or a start.
    std::vector<SoundCall> stops;
    for (int s = 0; s < 9; ++s) stops.push_back({false, fake_sample(s), 0, 0, 0, 0});
    EXPECT_EQ(sound_calls, stops);

    // Only bit 0 of port 3 decides. With every bit of both ports set, sample 0 is still the single
    // start; 0xFE clears just that bit and nothing starts, whatever port 5 holds.
    const struct {
        uint8_t port3, port5;
        std::vector<SoundCall> starts;
    } cases[] = {
        {0x01, 0x00, {{true, fake_sample(0), 128, 128, 1000, 1}}},
        {0xFF, 0xFF, {{true, fake_sample(0), 128, 128, 1000, 1}}},
        {0xFE, 0x1F, {}},
    };
    for (const auto& c : cases) {
        sound_calls.clear();
        last_port3 = c.port3;
        last_port5 = c.port5;
        restart_held_loops();
        // The braces turn the byte into an int, so a failure prints a number and not a character.
        EXPECT_EQ(sound_calls, c.starts) << int{c.port3};
    }

    // With sound off neither call may reach the hooks, even though the loop's bit is held in port
    // 3.
    sound_enabled = 0;
    sound_calls.clear();
    last_port3 = 0x01;
    stop_all_effects();
    restart_held_loops();
    EXPECT_TRUE(sound_calls.empty());
}

TEST_F(Snapshot, PayloadRoundTripsAndRefusesWhatNoCpuCanBeIn) {
    scramble_board(4);
    BoardSnapshot taken;
    take_board_snapshot(taken);
    SnapshotPayload payload;
    encode_payload(taken, payload);
    BoardSnapshot back;
    // Game and checksum are filled in by hand, so the equality below relies on the payload for the
    // remaining fields only.
    back.game = taken.game;
    back.rom_crc = taken.rom_crc;
    ASSERT_TRUE(decode_payload(payload, back));
    EXPECT_EQ(back, taken);
    // The fields sit where the layout says, low byte first.
    EXPECT_EQ(payload[12], taken.regs.PC.lo);
    EXPECT_EQ(payload[13], taken.regs.PC.hi);
    EXPECT_EQ(payload[35], taken.vector_toggle);
    // RAM starts at offset 36, right after vector_toggle, so its byte 0x400 sits at 36 + 1024 =
    // 1060.
    EXPECT_EQ(payload[36 + 0x400], taken.work_ram[0x400]);

    // Offset 24 holds the interrupt flags. Offset 29 is the top byte of the countdown, stored low
    // byte first, so 0x80 there sets the sign bit.
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } bad[] = {
        {"an unused interrupt bit", 24, IFF1 | 0x08},
        {"halted with interrupts disabled", 24, HALTED},
        {"a negative countdown", 29, 0x80},
    };
    for (const auto& b : bad) {
        SnapshotPayload spoilt = payload;
        spoilt[b.at] = b.value;
        BoardSnapshot out = taken;
        // The payload's RAM is the scrambled one, so a decoder that wrote any of it before
        // refusing would make out differ from before.
        out.work_ram.fill(0);
        const BoardSnapshot before = out;
        EXPECT_FALSE(decode_payload(spoilt, out)) << b.what;
        EXPECT_EQ(out, before) << b.what;
    }
    // The counterpart of the second bad case: the same HALTED flag is accepted once IFF1 is set
    // with it.
    SnapshotPayload halted = payload;
    halted[24] = HALTED | IFF1;
    EXPECT_TRUE(decode_payload(halted, back));
}

// ---------------------------------------------------------------- the ring

class Ring : public Snapshot {};

// A few hundred bytes change from one frame to the next, as in a game.
std::vector<BoardSnapshot> frames_of_play(size_t count, uint32_t seed) {
    // Frame 0 is the board as it stands, so count must be at least 1. Each later frame copies the
    // one before and rewrites 300 randomly chosen bytes; addresses may repeat, so fewer can really
    // change.
    std::mt19937 random(seed);
    std::vector<BoardSnapshot> frames(count);
    take_board_snapshot(frames[0]);
    for (size_t k = 1; k < count; ++k) {
        frames[k] = frames[k - 1];
        for (int n = 0; n < 300; ++n) frames[k].work_ram[random() % work_ram_size] = static_cast<uint8_t>(random());
        frames[k].regs.PC.set(static_cast<uint16_t>(random()));
        frames[k].instr_countdown = static_cast<int32_t>(random() % 10000);
        frames[k].vector_toggle = static_cast<uint8_t>(k * 2);
    }
    return frames;
}

TEST_F(Ring, StepsBackOneFrameAtATimeToTheOldestItHolds) {
    scramble_board(5);
    RewindRing ring;
    ring.capacity = 50;
    const std::vector<BoardSnapshot> frames = frames_of_play(80, 6);
    for (const BoardSnapshot& f : frames) ring_push(ring, f);
    EXPECT_EQ(ring.frames, 50u);
    BoardSnapshot out;
    // The test compares k before lowering it, so the body sees 79 down to 30. That is 50 pops, the
    // ring's capacity, and the next one must fail.
    for (size_t k = frames.size(); k-- > 30;) {
        ASSERT_TRUE(ring_pop(ring, out)) << k;
        ASSERT_EQ(out, frames[k]) << k;
    }
    EXPECT_FALSE(ring_pop(ring, out)) << "frames older than the capacity are gone";
}

// Stepping back and then playing on: the ring holds the frames before the one
// play went on from, then the new ones.
TEST_F(Ring, PlayGoesOnFromWhereTheRewindStopped) {
    scramble_board(7);
    RewindRing ring;
    // Both runs begin with a snapshot of the same unchanged board, so second[0] equals first[0]
    // and not first[25]. The ring must therefore cope with a jump where the two runs meet.
    const std::vector<BoardSnapshot> first = frames_of_play(40, 8), second = frames_of_play(10, 9);
    for (const BoardSnapshot& f : first) ring_push(ring, f);
    BoardSnapshot out;
    for (int k = 0; k < 15; ++k) ASSERT_TRUE(ring_pop(ring, out));
    // The 15 pops returned first[39] down to first[25]. A popped frame has left the ring, so
    // first[24] is now the newest one held.
    EXPECT_EQ(out, first[25]);
    for (const BoardSnapshot& f : second) ring_push(ring, f);
    for (size_t k = second.size(); k-- > 0;) {
        ASSERT_TRUE(ring_pop(ring, out));
        ASSERT_EQ(out, second[k]);
    }
    ASSERT_TRUE(ring_pop(ring, out));
    EXPECT_EQ(out, first[24]);

    ring_clear(ring);
    EXPECT_FALSE(ring_pop(ring, out));
    // A cleared ring must accept a frame with no earlier one to build on.
    ring_push(ring, first[3]);
    ASSERT_TRUE(ring_pop(ring, out));
    EXPECT_EQ(out, first[3]);
}

// The worst a game can do: every byte different in every frame, for more than a
// whole ring. The memory stays within the stated bound and the oldest frame kept
// comes back exactly.
TEST_F(Ring, AFullRingOfWhollyDifferentFramesStaysWithinItsBound) {
    RewindRing ring;
    std::mt19937 random(10);
    BoardSnapshot frame, oldest_kept, out;
    // The 100 extra pushes force the ring to drop its oldest frames, so frames 0 to 99 are gone at
    // the end.
    const size_t pushed = rewind_frames + 100;
    for (size_t k = 0; k < pushed; ++k) {
        for (uint8_t& b : frame.work_ram) b = static_cast<uint8_t>(random());
        frame.regs.SP.set(static_cast<uint16_t>(k));
        ring_push(ring, frame);
        if (k == pushed - rewind_frames) oldest_kept = frame;
        // Checked after every push, so a peak in the middle of filling or dropping is caught as
        // well as the final size.
        ASSERT_LE(ring_bytes(ring), ring_bound_bytes) << k;
    }
    ASSERT_EQ(ring.frames, rewind_frames);
    // The loop ends on a failed pop, which must leave out untouched; out then still holds the last
    // frame that came back, the oldest one.
    while (ring_pop(ring, out)) {
    }
    EXPECT_EQ(out, oldest_kept);
}

}  // namespace
