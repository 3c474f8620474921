#pragma once
// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320, all ones in and out).
#include <cstddef>
#include <cstdint>

// The CRC of `data` continued from `crc` (0 for the first piece).
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
