// The games whose high score we know: facts of a ROM set, like its memory map. An
// entry says how its set is recognised (the CRC-32 of each of its files as
// rom_image holds them, or, for a ROM image of our own whose bytes change with every
// build, a signature at a fixed ROM address), where in work RAM its high score and
// player 1's score lie, and the write that ends the game's own set-up of the high
// score after reset. Every score is packed decimal, two digits a byte, low byte
// first: the bytes 50 12 are 1250. A set that matches no entry keeps no high score.
//
// Who calls it, on which thread
//   The program once before the run, on the emulation thread, with rom_image
//   loaded; the tests. Nothing here keeps any state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A file of the set: its stretch of rom_image and the CRC-32 of those bytes.
struct RomFileCrc {
    uint16_t offset;
    uint16_t length;
    uint32_t crc;
};

// Bytes that stand at a fixed address of the ROM.
struct RomSignature {
    uint16_t address;
    std::string_view bytes;
};

struct HighScoreGame {
    const char* name;       // names the kept file, <name>.hi
    uint8_t game_variant;   // the ROM set it runs as
    std::span<const RomFileCrc> files;  // every one must match, or
    RomSignature signature;              // these bytes must (when files is empty)
    uint16_t address;       // the high score's first byte in work RAM
    uint8_t size;           // its bytes
    // The game's own start-up writes this byte of the high score last, and
    // nothing of the start-up writes the high score after it: once it is
    // written, the game has set up its value and not yet drawn it.
    uint16_t set_up_by_write_of;
    // Player 1's score, `size` bytes in the same encoding: at a fixed address of
    // work RAM, or (when 0) at the address that the ROM holds at
    // player_score_pointer (low byte first). What a replay's check reports.
    uint16_t player_score;
    uint16_t player_score_pointer;
};

// Game 0's set: the routine that prints HI-SCORE reads it from 0x20F4 (the load
// of HL at ROM 0x1950), the game-over compare from 0x20F5 down (the load of DE at
// 0x167A). At reset the routine at 0x01E6 copies the 256 bytes of ROM
// 0x1B00-0x1BFF to RAM 0x2000-0x20FF, upwards, so 0x20F4-0x20F5 come from ROM
// 0x1BF4-0x1BF5 (00 00) and 0x20F5 is their last byte written; HI-SCORE is drawn
// a few hundred instructions later, before the first interrupt. Player 1's
// score lies at 0x20F8-0x20F9, in the same block, in the same encoding.
inline constexpr RomFileCrc invaders_file_crcs[] = {
    {0x0000, 0x800, 0x734F5AD8},  // invaders.h
    {0x0800, 0x800, 0x6BFACA4A},  // invaders.g
    {0x1000, 0x800, 0x0CCEAD96},  // invaders.f
    {0x1800, 0x800, 0x14E538B0},  // invaders.e
};

// Boglight, the demo game (demo/game/), laid out as set 0: its start-up code
// holds "BOGLIGHT HI" and the high score's RAM address (low byte first) at ROM
// 0x00F0, keeps the high score as the first two bytes of its data, at 0x2000, and
// clears RAM upwards from 0x2000 at reset, before it draws anything. A build that
// moved the high score would change the signature, and so keep none rather than
// the wrong bytes. Right after the signature, at 0x00FD, the ROM holds the address
// of player 1's score, wherever the build puts it.
inline constexpr char boglight_signature[] = "BOGLIGHT HI\x00\x20";

inline constexpr HighScoreGame high_score_games[] = {
    {"invaders", 0, invaders_file_crcs, {}, 0x20F4, 2, 0x20F5, 0x20F8, 0},
    {"boglight", 0, {}, {0x00F0, {boglight_signature, sizeof boglight_signature - 1}}, 0x2000, 2, 0x2001, 0, 0x00FD},
};

// The high scores lie in work RAM below video RAM, and set-up ends with a write of
// one of their own bytes: the watch (high_score_watch.h) sees only work RAM's
// writes, and only until it has put the kept bytes in.
consteval bool high_score_games_fit() {
    for (const HighScoreGame& game : high_score_games) {
        const unsigned end = unsigned{game.address} + game.size;
        if (game.address < 0x2000 || end > 0x2400 || game.size == 0) return false;
        if (game.set_up_by_write_of < game.address || game.set_up_by_write_of >= end) return false;
        if (game.files.empty() == game.signature.bytes.empty()) return false;
        if ((game.player_score == 0) == (game.player_score_pointer == 0)) return false;
        if (game.player_score != 0 && (game.player_score < 0x2000 || game.player_score + game.size > 0x2400)) return false;
    }
    return true;
}
static_assert(high_score_games_fit());

// Whether rom_image (loaded as game `variant`) is the set of `game`.
bool high_score_game_matches(const HighScoreGame& game, uint8_t variant);

// The first entry of `table` that rom_image, loaded as game_variant, matches.
const HighScoreGame* recognise_high_score_game(std::span<const HighScoreGame> table = high_score_games);

// Where player 1's score of the game lies in work RAM, as rom_image says; none
// when the ROM's pointer leads outside work RAM below video RAM.
std::optional<uint16_t> player_score_address(const HighScoreGame& game);

// Every byte two decimal digits.
bool high_score_is_bcd(std::span<const uint8_t> bytes);

// Whether `a` is the higher of two scores of the same size, both BCD. Packed
// decimal orders as plain binary does, from the last (highest) byte down.
bool high_score_above(std::span<const uint8_t> a, std::span<const uint8_t> b);
