/*
 * Tells which known game the loaded ROM is, from CRCs or a signature over rom_image, and works on
 * its packed decimal scores. Match an entry first: player_score_address reads the ROM's pointer
 * without testing rom_image for null.
 */
#include "board/high_score_table.h"

#include <algorithm>

#include "board/board_hooks.h"
#include "board/crc32.h"

bool high_score_game_matches(const HighScoreGame& game, uint8_t variant) {
    if (rom_image == nullptr || game.game_variant != variant) return false;
    for (const RomFileCrc& file : game.files) {
        // Summed in 32 bits, so an offset and length that pass 0xFFFF together cannot wrap and
        // slip under the bound.
        if (uint32_t{file.offset} + file.length > rom_image_size) return false;
        if (crc32_of({rom_image + file.offset, file.length}) != file.crc) return false;
    }
    if (!game.files.empty()) return true;
    const RomSignature& sign = game.signature;
    if (uint32_t{sign.address} + sign.bytes.size() > rom_image_size) return false;
    return std::equal(sign.bytes.begin(), sign.bytes.end(), rom_image + sign.address,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

const HighScoreGame* recognise_high_score_game(std::span<const HighScoreGame> table) {
    for (const HighScoreGame& game : table)
        if (high_score_game_matches(game, game_variant)) return &game;
    return nullptr;
}

bool high_score_is_bcd(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; });
}

bool high_score_above(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    // Reversed, the highest byte is compared first: 50 12 (1250) is above 99 11 (1199), as 12
    // beats 11. Equal scores give false.
    return std::lexicographical_compare(b.rbegin(), b.rend(), a.rbegin(), a.rend());
}

std::optional<uint16_t> player_score_address(const HighScoreGame& game) {
    if (game.player_score != 0) return game.player_score;
    const uint16_t at = static_cast<uint16_t>(rom_image[game.player_score_pointer] |
                                              rom_image[game.player_score_pointer + 1] << 8);
    // With a size of 2, 0x23FE is the last address accepted.
    if (at < 0x2000 || at + game.size > 0x2400) return std::nullopt;
    return at;
}
