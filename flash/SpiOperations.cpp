/*
 * Runs the whole serial flash jobs (read, blank check, verify, write, erase) on a chip reached
 * through the JTAG scan bus. Each job checks its range against the layout, calls Start to take
 * over the pins and set up the chip, does its work through the SpiNorFlash protocol object, and
 * leaves by one of three exits: Finish on completion, Fail on an error, Stop when the user asked
 * to stop. The exits share the flag that Progress sets, which tells a stop from a failure. All
 * three try to put the chip's modes back before the bus is released, because that takes SPI
 * commands.
 */
#include "flash/SpiOperations.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "base/Console.h"
#include "flash/SpiErasePlan.h"

namespace {

// Rounds down, so 300 of 4096 gives 7. An empty total counts as finished, which also keeps the
// division away from zero.
int Percent(int64_t done, int64_t total) { return total > 0 ? static_cast<int>(done * 100 / total) : 100; }

// A chip without an SFDP table: the file's size and the opcodes nearly every part has.
SpiNorParameters FromLayout(uint64_t bytes) {
    SpiNorParameters p;
    p.sizeBytes = bytes;
    // The zero times mean not known. Quad reads stay off as well, since the defaults of
    // SpiNorParameters offer none.
    p.erases = {{4096, 0x20, 0x21, 0, 0}, {65536, 0xD8, 0xDC, 0, 0}};
    // The limit itself still fits three address bytes: exactly 16 MiB (16777216) stays in 3-byte
    // mode, while 32 MiB takes this branch.
    if (p.Large()) {
        // 4-byte mode by 0xB7; the 4-byte erase opcodes are left out so that one mode serves all.
        p.addressMode = SpiAddressMode::ThreeOrFour;
        p.enterB7 = true;
        for (SpiEraseType& erase : p.erases) erase.opcode4 = 0;
    }
    return p;
}

// The chip as a recording takes it, nothing coming back to read its SFDP table from: the
// layout with the common opcodes, and the blind waits as its longest times (a whole-chip erase
// goes block by block, each with its wait and check).
SpiNorParameters ForRecording(const SpiFlashSettings& settings) {
    SpiNorParameters p = FromLayout(settings.LayoutBytes());
    p.programMaxUs = settings.blindPageUs;
    // The 4096-byte type gets the sector wait and the 65536-byte type the block wait. Nothing can
    // be polled while recording, so these times must cover the slowest erase.
    for (SpiEraseType& erase : p.erases) erase.maxMs = erase.bytes >= 65536 ? settings.blindBlockMs : settings.blindSectorMs;
    return p;
}

}  // namespace

SpiOperations::SpiOperations(const SpiFlashSettings& spiSettings, ScanBus& scanBus, const SpiPinMap& pinMap)
    : settings(spiSettings), bus(scanBus), pins(pinMap) {}

// Begins a session. The order matters: the pins follow the boundary register only in EXTEST, the
// lines must be idle before the first command, and the protocol object keeps a reference to the
// master, which therefore has to exist first. Clearing the stop flag keeps an earlier stopped job
// from ending this one.
void SpiOperations::Open() {
    stopped = false;
    bus.EnterExtest();
    master = std::make_unique<SpiScanMaster>(bus, pins);
    master->DriveIdle();
    flash = std::make_unique<SpiNorFlash>(*master);
    flash->WakeAndReset();
}

void SpiOperations::Close() { bus.RestoreSafeValues(); }

// Common error exit; always returns 1 so that callers can return its result directly. The chip is
// put back while the SPI pins can still be driven, and only then do the pins return to their safe
// values. After a stop it does nothing, as Stop does the cleaning up.
int SpiOperations::Fail(const std::string& reason) {
    if (!stopped) {
        PrintMessage(reason + "\n", 0);
        PutChipBack();
        bus.RestoreSafeValues();
    }
    return 1;
}

void SpiOperations::PutChipBack() {
    // Without an opened session there is nothing to undo, and with the cable lost no command would
    // reach the chip.
    if (flash == nullptr || master == nullptr || master->Lost()) return;
    std::string ignored;  // the run fails or stops already
    flash->End(ignored);
}

// Exit for a stop the user asked for. It prints no error, and returns 1 because the job was not
// completed.
int SpiOperations::Stop() {
    PutChipBack();
    bus.StopSession();
    return 1;
}

bool SpiOperations::Refused() {
    if (!bus.Recording()) return false;
    PrintMessage("Serial Flash Not Recordable ! - a recording cable (Driver=svf) gets no answers, and the serial "
                 "flash's identify steps depend on them (JEDEC ID, SFDP table)\n",
                 0);
    return true;
}

// Opens the session and settles which parameters the job works with, in the member that EraseFlash
// later plans from. The SFDP table comes first, with the layout as the fallback. On failure the
// session has already been closed through Fail, so callers just return 1.
int SpiOperations::Start(bool quad) {
    Open();
    std::string reason;
    if (bus.Recording()) {
        // Single reads: the quad-enable bit's method would come from the table.
        chip = ForRecording(settings);
        if (flash->Begin(chip, false, reason) != 0) return Fail(reason);
        return 0;
    }
    if (flash->ReadParameters(chip, reason) != 0) {
        // A lost cable also makes the table unreadable, so it is told apart here; otherwise the
        // job would go on with guessed parameters and no connection.
        if (master->Lost()) return Fail("the cable was lost");
        PrintMessage("No SFDP table (" + reason + "): the FCD file's layout and the common opcodes are used\n", 2);
        chip = FromLayout(settings.LayoutBytes());
    }
    // Quad needs both the job's wish and the setting. Only the reading jobs ask for it; write and
    // erase pass false.
    if (flash->Begin(chip, quad && settings.quad, reason) != 0) return Fail(reason);
    return 0;
}

// Normal exit. The flag only decides whether OK is printed: a job that ran through but found a
// problem passes false and returns its own 1.
int SpiOperations::Finish(bool ok) {
    std::string reason;
    if (flash->End(reason) != 0) return Fail(reason);
    bus.RestoreSafeValues();
    if (ok) PrintMessage("OK  \n", 0);
    return 0;
}

// Reports progress and asks whether to stop. False makes the running operation return early,
// possibly with result 0, so callers must look at the stop flag as well as the result.
bool SpiOperations::Progress(FlashStep step, int64_t done, int64_t total, int64_t block) {
    if (bus.StopAsked()) {
        stopped = true;  // the operation returns, then Stop ends the session
        return false;
    }
    if (progress) progress(FlashProgress{step, Percent(done, total), done, total, block});
    return true;
}

const char* SpiOperations::RangeProblem(int start, int length) const {
    const uint64_t size = settings.LayoutBytes();
    const int flashSize = size < INT32_MAX ? static_cast<int>(size) : INT32_MAX;
    // Added as unsigned so that an overflow wraps instead of being undefined. Start 0x7FFFFFF0
    // with length 0x20 gives 0x80000010, which is negative as an int, so the next test refuses it.
    // A negative length also ends below the start and is refused; a length of zero passes.
    const int end = static_cast<int>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length));
    if (start > end || start < 0) return "Wrong Address !\n";
    if (start >= flashSize) return "Begin Address TOO Large !\n";
    if (end > flashSize) return "End Address TOO Large !\n";
    return nullptr;
}

int SpiOperations::CheckRange(int start, int length) {
    const char* problem = RangeProblem(start, length);
    if (problem == nullptr) return 0;
    PrintMessage(problem, 0);
    return 1;
}

int SpiOperations::ReadFlash(uint8_t* buffer, int start, int length) {
    PrintMessage("\n[Read]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    if (Start(true) != 0) return 1;
    std::string reason;
    const int result = flash->ReadChunks(static_cast<uint32_t>(start), static_cast<uint64_t>(length),
                                         [&](uint32_t at, std::span<const uint8_t> chunk) {
                                             // Chunks carry chip addresses, while the buffer
                                             // begins at the start of the range, hence the
                                             // subtraction.
                                             std::copy(chunk.begin(), chunk.end(), buffer + (at - static_cast<uint32_t>(start)));
                                             return Progress(FlashStep::Read, at - start + chunk.size(), length);
                                         },
                                         reason);
    // The stop flag is tested first in the choice, so that a stop which surfaces as an error is
    // not reported as one.
    if (result != 0 || stopped) return stopped ? Stop() : Fail(reason);
    return Finish(true);
}

int SpiOperations::BlankCheck(int start, int length) {
    PrintMessage("\n[Blank]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    if (Start(true) != 0) return 1;
    std::string reason;
    int64_t dirty = -1;
    unsigned value = 0;
    const int result = flash->ReadChunks(static_cast<uint32_t>(start), static_cast<uint64_t>(length),
                                         [&](uint32_t at, std::span<const uint8_t> chunk) {
                                             for (size_t i = 0; i < chunk.size(); ++i) {
                                                 if (chunk[i] == 0xFF) continue;
                                                 dirty = int64_t{at} + static_cast<int64_t>(i);
                                                 value = chunk[i];
                                                 // Ends the read at the first programmed byte.
                                                 // ReadChunks returns 0 for this and the stop flag
                                                 // stays clear, so the address noted above is what
                                                 // marks the chip as not blank.
                                                 return false;
                                             }
                                             return Progress(FlashStep::Blank, at - start + chunk.size(), length);
                                         },
                                         reason, [](uint32_t, std::span<uint8_t>, std::span<uint8_t>) {});
    if (result != 0 || stopped) return stopped ? Stop() : Fail(reason);
    if (dirty >= 0) {
        char line[96];
        std::snprintf(line, sizeof line, "Not erased at %ld (0x%lX): 0x%02X\n", static_cast<long>(dirty),
                      static_cast<unsigned long>(dirty), value);
        PrintMessage(line, 0);
        Finish(false);
        return 1;
    }
    return Finish(true);
}

int SpiOperations::VerifyFlash(const uint8_t* data, int start, int length, const uint8_t* careMask) {
    PrintMessage("\n[Verify]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    if (Start(true) != 0) return 1;
    std::string reason;
    bool missed = false;
    const int result = flash->ReadChunks(
        static_cast<uint32_t>(start), static_cast<uint64_t>(length),
        [&](uint32_t at, std::span<const uint8_t> chunk) {
            const size_t offset = at - static_cast<uint32_t>(start);
            for (size_t i = 0; i < chunk.size(); ++i) {
                const uint8_t expected = data[offset + i];
                const uint8_t care = careMask != nullptr ? careMask[offset + i] : 0xFF;
                // Only bits set in the care mask count. With 0xA5 expected, 0xA4 read and a care
                // byte of 0xFE, the difference 0x01 is masked away and the byte passes.
                if (((expected ^ chunk[i]) & care) == 0) continue;
                char line[160];
                const long address = static_cast<long>(at) + static_cast<long>(i);
                std::snprintf(line, sizeof line, "Verify missed at %ld (0x%lX) + %d Original:0x%X JTAG:0x%X\n", address,
                              static_cast<unsigned long>(address), 0, static_cast<unsigned>(expected),
                              static_cast<unsigned>(chunk[i]));
                PrintMessage(line, 0);
                // A miss does not end the read, so every differing byte in the range gets its own
                // line.
                missed = true;
            }
            return Progress(FlashStep::Verify, offset + chunk.size(), length);
        },
        reason, [&](uint32_t at, std::span<uint8_t> expected, std::span<uint8_t> care) {
            const size_t offset = at - static_cast<uint32_t>(start);
            std::copy_n(data + offset, expected.size(), expected.begin());
            if (careMask != nullptr) std::copy_n(careMask + offset, care.size(), care.begin());
        });
    if (result != 0 || stopped) return stopped ? Stop() : Fail(reason);
    if (Finish(true) != 0) return 1;
    return missed ? 1 : 0;
}

int SpiOperations::WriteFlash(const uint8_t* data, int start, int length) {
    PrintMessage("\n[Write]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    if (Start(false) != 0) return 1;
    std::string reason;
    const int result = flash->Program(static_cast<uint32_t>(start),
                                      std::span<const uint8_t>(data, static_cast<size_t>(length)),
                                      [&](uint64_t done) { return Progress(FlashStep::Write, static_cast<int64_t>(done), length); },
                                      reason);
    if (result != 0 || stopped) return stopped ? Stop() : Fail(reason);
    return Finish(true);
}

int SpiOperations::EraseFlash(int start, int length, bool needBlock) {
    PrintMessage("\n[Erase]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    const int64_t end = static_cast<int64_t>(start) + length;
    // The layout's blocks that begin in the range, as the parallel flash's erase takes them.
    struct Block {
        int64_t address, size;
    };
    std::vector<Block> blocks;
    bool pastLayout = false;
    int64_t block = 0;
    for (const EraseBlock& entry : settings.blocks) {
        // Blocks are chosen by where they begin, not by overlap. With 64 KiB blocks, start 0x8000
        // and length 0x10000, block 0 is skipped, and the block at 0x10000 is erased whole up to
        // 0x1FFFF, beyond the range's end at 0x18000.
        for (int32_t n = 0; n < entry.count && block < end; ++n, block += entry.size) {
            if (block < start) {
                char line[64];
                std::snprintf(line, sizeof line, "Skip Block %ld (0x%lX)\n", static_cast<long>(block),
                              static_cast<unsigned long>(block));
                PrintMessage(line, 2);
                continue;
            }
            blocks.push_back({block, entry.size});
        }
    }
    // The layout ran out of blocks before the range ended. The blocks found are still erased, and
    // the job then returns 1.
    if (block < end && end > 0) pastLayout = true;
    // Checked before Start, so the chip is not touched. Without this demand an empty choice goes
    // on, erases nothing and ends with OK.
    if (needBlock && blocks.empty()) {
        PrintMessage("No Block Begins in the Range !\n", 0);
        return 1;
    }
    if (Start(false) != 0) return 1;
    std::string reason;
    for (size_t i = 0; i < blocks.size();) {
        // A run of adjacent blocks is planned at once: whole 64 KiB blocks where they fit.
        size_t j = i + 1;
        while (j < blocks.size() && blocks[j].address == blocks[j - 1].address + blocks[j - 1].size) ++j;
        const int64_t runStart = blocks[i].address;
        const int64_t runEnd = blocks[j - 1].address + blocks[j - 1].size;
        std::vector<SpiEraseStep> steps;
        if (PlanSpiErase(chip, static_cast<uint64_t>(runStart), static_cast<uint64_t>(runEnd), steps, reason,
                         !bus.Recording()) != 0)
            return Fail(reason);
        for (const SpiEraseStep& step : steps) {
            // Asked before each step, and the erase itself gets no progress callback, so a stop
            // takes effect between steps. With start 0x10000 and length 0x20000, the step at
            // 0x20000 reports 50 percent.
            if (!Progress(FlashStep::Erase, step.address - start, length, step.address)) return Stop();
            if (flash->Erase(std::span<const SpiEraseStep>(&step, 1), nullptr, reason) != 0) return Fail(reason);
        }
        // Printed only after the whole run is erased, and by layout block, since the steps may be
        // cut differently.
        for (size_t k = i; k < j; ++k) {
            char line[64];
            std::snprintf(line, sizeof line, "Erase Block %ld (0x%lX)\n", static_cast<long>(blocks[k].address),
                          static_cast<unsigned long>(blocks[k].address));
            PrintMessage(line, 2);
        }
        i = j;
    }
    if (pastLayout) {
        PrintMessage("Erase Block Out of Boundary !", 0);
        Finish(false);
        return 1;
    }
    if (Finish(false) != 0) return 1;
    PrintMessage("OK\n", 0);
    return 0;
}
