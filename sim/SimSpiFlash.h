#pragma once
// A serial NOR flash (SPI mode 0) seen at its pins: the board hands it the levels of CS#, SCK
// and IO0..IO3 whenever they change, and asks which IO lines it drives. It samples its inputs on
// SCK's rising edge and changes its outputs after the falling edge; a command acts when CS#
// rises at a byte boundary. Within one change of the lines, a rising SCK sees the levels the
// other lines had before the change (no set-up time: a fault), a falling SCK comes before CS#
// rising.
//
// Commands: 0x9F JEDEC ID; 0x5A SFDP; 0x05/0x35/0x15 status 1/2/3 (0x3F status 2 where the QE
// bit is SR2 bit 7); 0x06/0x04 write enable/disable; 0x01 write status (one or two bytes), 0x31
// write status 2, 0x3E write status 2 (QE bit 7 parts); 0x03 read, 0x0B fast read (8 dummy
// clocks), 0x6B quad output read (8 dummy clocks, needs QE); 0x02 page program (the address
// wraps within its 256-byte page); 0x20 4 KiB, 0x52 32 KiB and 0xD8 64 KiB erase, 0x60/0xC7 chip
// erase; above 16 MiB 0xB7/0xE9 4-byte mode and the 4-byte opcodes 0x13, 0x0C, 0x6C, 0x12,
// 0x21, 0x5C, 0xDC; 0x66 then 0x99 soft reset; 0xB9 deep power-down, 0xAB release. While busy
// only the status reads and the reset answer. WP# is not modelled; HOLD# low pauses the chip
// while QE is clear.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimFault.h"
#include "sim/SimSpiFlashConfig.h"

struct SimSpiLines {
    bool cs = true;       // levels
    bool sck = false;
    uint8_t io = 0x0F;    // level of IO k in bit k: IO0 MOSI, IO1 MISO, IO2 WP#, IO3 HOLD#
    uint8_t driven = 0;   // the IO lines the other side drives (bit k = IO k)
};

class SimSpiFlash {
public:
    // `memory` holds the contents (resized to the chip's size, new bytes erased).
    SimSpiFlash(SimSpiFlashConfig config, std::vector<uint8_t> memory);

    // The lines have (possibly) changed at simulated time `nowUs`; faults go to `faults`.
    void SetLines(uint64_t nowUs, const SimSpiLines& lines, std::vector<SimFault>& faults);
    // The IO lines the chip drives now (bit k = IO k) and their levels.
    uint8_t DrivenLines() const { return outputting && !held ? driveMask : 0; }
    uint8_t OutputLevels() const { return DrivenLines() & driveLevels; }

    bool Busy(uint64_t nowUs) const { return failing || nowUs < busyUntil; }
    // Status register 1 as 0x05 reads it at `nowUs` (WIP, WEL and the stored bits), 2 and 3.
    uint8_t Status1(uint64_t nowUs) const;
    uint8_t Status2() const { return status2; }
    bool WriteEnabled(uint64_t nowUs) const;
    bool FourByteMode() const { return fourByteMode; }
    bool PoweredDown() const { return poweredDown; }
    bool QuadEnabled() const;

    const std::vector<uint8_t>& Memory() const { return memory; }
    const std::vector<uint8_t>& Sfdp() const { return sfdp; }
    bool Changed() const { return changed; }
    void MarkSaved() { changed = false; }
    const SimSpiFlashConfig& Config() const { return config; }
    uint64_t PagesProgrammed() const { return pagesProgrammed; }
    uint64_t SectorsErased() const { return sectorsErased; }

private:
    enum class Phase : uint8_t { Command, Address, Dummy, DataIn, DataOut, Ignore };
    enum class Source : uint8_t { None, JedecId, Status1, Status2, Status3, Sfdp, Array, DeviceId };

    void Rising(uint64_t nowUs, uint8_t io, std::vector<SimFault>& faults);
    void Falling(uint64_t nowUs);
    void Deselect(uint64_t nowUs, std::vector<SimFault>& faults);
    void Command(uint64_t nowUs, uint8_t opcode, std::vector<SimFault>& faults);
    void AddressDone();
    void StartOutput();
    uint8_t NextByte(uint64_t nowUs);
    // The command that ended with CS# rising at a byte boundary.
    void Execute(uint64_t nowUs, std::vector<SimFault>& faults);
    void StartBusy(uint64_t nowUs, uint64_t durationUs, bool fails);
    void Erase(uint64_t nowUs, uint32_t bytes, std::vector<SimFault>& faults);
    void Program(uint64_t nowUs, std::vector<SimFault>& faults);
    void WriteStatus(uint64_t nowUs, std::vector<SimFault>& faults);
    // Ends an operation whose time is over: WIP and WEL clear.
    void Settle(uint64_t nowUs);
    bool HoldActive(const SimSpiLines& l) const;
    uint32_t AddressMask() const { return config.sizeBytes - 1; }

    SimSpiFlashConfig config;
    std::vector<uint8_t> memory;
    std::vector<uint8_t> sfdp;
    bool changed = false;
    uint64_t pagesProgrammed = 0;
    uint64_t sectorsErased = 0;
    uint64_t operations = 0;        // ordinal of each timed operation, for the time spread

    SimSpiLines lines;
    bool held = false;              // HOLD# pauses the chip
    // Registers.
    uint8_t status1 = 0;            // bits 2..7 (WIP and WEL kept apart)
    uint8_t status2 = 0;
    bool wel = false;
    bool fourByteMode = false;
    bool poweredDown = false;
    bool resetEnabled = false;      // the last command was 0x66
    uint64_t busyUntil = 0;
    bool busy = false;              // an operation ran; Settle ends it
    bool failing = false;           // the running operation never ends

    // The transaction since CS# fell.
    Phase phase = Phase::Command;
    uint64_t bits = 0;              // input bits sampled
    uint8_t shift = 0;
    uint8_t opcode = 0;
    int addressBytesLeft = 0;
    int addressBytes = 0;
    uint32_t address = 0;
    int dummyClocks = 0;
    std::vector<uint8_t> dataIn;    // status write: the bytes after the command (two kept)
    std::array<uint8_t, SimSpiFlashConfig::kPageBytes> pageBuffer{};  // page program data
    std::array<bool, SimSpiFlashConfig::kPageBytes> pageTouched{};
    uint32_t dataBytes = 0;         // data bytes of a page program
    Source source = Source::None;
    bool quadOutput = false;
    bool outputArmed = false;       // the input phase is over: output from the next falling edge
    bool outputting = false;
    uint8_t driveMask = 0;
    uint8_t driveLevels = 0;
    uint8_t outByte = 0;
    int outBit = 0;                 // next bit (or nibble) of outByte to show
    uint32_t outAddress = 0;
    uint64_t outClocks = 0;         // output clocks in this transaction
    uint32_t contention = 0;        // IO lines both sides drive, as last reported
};
