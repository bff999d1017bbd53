// CRC-32 (the one of zlib, PNG and Ethernet: polynomial 0x04C11DB7, reflected,
// starting from and finished with all ones), by zlib's own routine.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>

inline uint32_t crc32_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}
