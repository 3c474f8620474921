#pragma once
// SHA-256 (FIPS 180-4) of a byte stream, for the run report's file digests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    Sha256();
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    std::array<uint8_t, 32> Final();
    // The digest as 64 lowercase hexadecimal digits.
    std::string FinalHex();

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> pending{};
    size_t pendingCount = 0;
    uint64_t totalBytes = 0;
};
