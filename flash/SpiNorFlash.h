#pragma once
// The serial NOR flash protocol over an SpiMaster: wake-up and soft reset, JEDEC ID, SFDP,
// read, compare, page program and erase, with the status register polled for WIP and WEL.
// Above 16 MiB it uses the chip's 4-byte opcodes, or 4-byte mode (0xB7) where it lacks them and
// leaves that mode again at the end; quad output reads (1-1-4) set the quad-enable bit as the
// SFDP table says and put it back as found at the end.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "flash/SpiErasePlan.h"
#include "flash/SpiMaster.h"
#include "flash/SpiNorParameters.h"

class SpiNorFlash {
public:
    // Called after each chunk with the bytes done so far; false stops the operation.
    using Progress = std::function<bool(uint64_t bytesDone)>;
    // Bytes read per answer asked of the master.
    static constexpr size_t kReadChunk = 4096;

    explicit SpiNorFlash(SpiMaster& master) : spi(master) {}

    // Release from deep power-down (0xAB), then soft reset (0x66, 0x99), each with its wait.
    void WakeAndReset();
    // 0x9F: manufacturer, memory type, capacity. False when the cable is lost.
    bool ReadJedecId(std::array<uint8_t, 3>& id);
    // 0x5A: `out.size()` bytes of the SFDP space. False when the cable is lost.
    bool ReadSfdp(uint32_t address, std::span<uint8_t> out);
    // The chip's parameters from its SFDP table (see ParseSfdp). Returns 0, or 1 with a reason.
    int ReadParameters(SpiNorParameters& parameters, std::string& reason);
    // Status register 1 (0x05), or another one-byte register read by `opcode`.
    uint8_t ReadStatus(uint8_t opcode = 0x05);

    // Uses `chip` from here on: enters 4-byte mode where needed, sets the quad-enable bit when
    // `quad` is asked, the master has IO2 and IO3 and the chip offers 1-1-4 reads (QuadInUse
    // tells). Returns 0, or 1 with a reason.
    int Begin(const SpiNorParameters& chip, bool quad, std::string& reason);
    // Leaves 4-byte mode and puts the quad-enable bit back. Returns 0, or 1 with a reason.
    int End(std::string& reason);
    bool QuadInUse() const { return quad; }
    bool FourByteMode() const { return fourByteMode; }
    // Ranges must lie inside the chip Begin was given (before Begin: not checked).
    // Reads `out.size()` bytes from `address`. Returns 0, or 1 with a reason.
    int Read(uint32_t address, std::span<uint8_t> out, const Progress& progress, std::string& reason);
    // On a recording master: fills what a chunk of a read must show (chunk address, bytes, and
    // the bits that count in them); the chunk then reads as that and the file checks it.
    using ReadExpectation = std::function<void(uint32_t, std::span<uint8_t>, std::span<uint8_t>)>;
    // Reads [address, address + bytes) in chunks handed to `sink` (chunk address, bytes); the
    // sink returns false to stop (0 is returned then). `expect`: see ReadExpectation.
    int ReadChunks(uint32_t address, uint64_t bytes,
                   const std::function<bool(uint32_t, std::span<const uint8_t>)>& sink, std::string& reason,
                   const ReadExpectation& expect = nullptr);
    // Compares the chip from `address` with `expected`: `mismatch` is the address of the first
    // byte that differs, or -1. Returns 0, or 1 with a reason.
    int Verify(uint32_t address, std::span<const uint8_t> expected, int64_t& mismatch, const Progress& progress,
               std::string& reason);
    // Whether [address, address + bytes) reads all 0xFF: `dirty` is the first byte that does not,
    // or -1. Returns 0, or 1 with a reason.
    int BlankCheck(uint32_t address, uint64_t bytes, int64_t& dirty, const Progress& progress, std::string& reason);
    // Programs `data` at `address`, page by page (never across a page), skipping pieces that
    // are all 0xFF. Returns 0, or 1 with a reason naming the address.
    int Program(uint32_t address, std::span<const uint8_t> data, const Progress& progress, std::string& reason);
    // Runs an erase plan. Returns 0, or 1 with a reason naming the address.
    int Erase(std::span<const SpiEraseStep> steps, const Progress& progress, std::string& reason);

    // Status reads made while waiting for the chip, since construction.
    uint64_t StatusPolls() const { return polls; }

private:
    // Reads [address, address + bytes) and finds the first byte that differs from `expected`
    // (all ones where it is empty): its address in `first`, or -1. Verify and blank check.
    int FirstDifference(uint32_t address, uint64_t bytes, std::span<const uint8_t> expected, int64_t& first,
                        const Progress& progress, std::string& reason);
    void Command(std::initializer_list<uint8_t> bytes);
    // The opcode and address bytes of a command at `address` (`opcode4`: its 4-byte form, 0 none).
    std::vector<uint8_t> Addressed(uint8_t opcode, uint8_t opcode4, uint32_t address) const;
    // Write enable; with `check`, reads WEL back. Returns 0, or 1 with a reason.
    int WriteEnable(bool check, uint32_t address, const char* what, std::string& reason);
    // Waits until WIP clears after the operation `what` at `address`, first letting
    // `typicalUs` pass (the chip's typical time: most waits then take one question).
    // `refusal`: the first status showing WIP clear with WEL still set means the chip refused
    // the command. On a recording master `blindUs` (the chip's longest time) passes instead and
    // one status read checks WIP (and for `refusal` WEL) clear.
    int WaitReady(uint32_t address, const char* what, int64_t typicalUs, int limitMs, int quickQuestions, bool refusal,
                  int64_t blindUs, std::string& reason);
    // On a recording master: the next status read must show `value` under `mask`.
    void ExpectStatus(uint8_t value, uint8_t mask);
    // The quad-enable bit as the chip's method reads and writes it.
    bool QuadEnableBit();
    int WriteQuadEnableBit(bool on, std::string& reason);
    std::string Lost() const;
    // True, with a reason, when [address, address + bytes) leaves the chip Begin was given.
    bool PastTheEnd(uint64_t address, uint64_t bytes, std::string& reason) const;

    SpiMaster& spi;
    SpiNorParameters chip;
    bool fourByteMode = false;   // entered by Begin (0xB7)
    bool quad = false;
    bool quadBitChanged = false; // Begin set the QE bit: End clears it
    uint64_t polls = 0;
};
