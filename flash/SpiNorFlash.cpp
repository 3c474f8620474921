/*
 * Runs the command protocol of a serial NOR flash over an SpiMaster: identify, read, compare,
 * program and erase. Begin stores the chip's parameters and chooses the address width and quad
 * mode that later commands rely on, and End undoes what Begin switched. Each program or erase step
 * is a write enable, the command and a wait on the status register. Reads stream in chunks to a
 * callback, which Read, Verify and BlankCheck share. Failures return 1 with a reason.
 */
#include "flash/SpiNorFlash.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>

#include "flash/SpiSfdp.h"

namespace {

// WIP is set while the chip is programming or erasing. WEL is set by write enable and cleared by
// the chip when the operation completes, which is how a refused command can be told from a
// finished one.
constexpr uint8_t kWip = 0x01;
constexpr uint8_t kWel = 0x02;
// Limits when the chip's table gives no time: the slowest common parts' maxima, doubled.
constexpr int kProgramLimitMs = 50;
constexpr int kSectorLimitMs = 2000;
constexpr int kBlockLimitMs = 8000;
constexpr int kChipLimitMs = 800000;
// Serves both as the polling limit and as the blind wait of a recording cable.
constexpr int kStatusWriteLimitMs = 200;
// Status questions asked back to back before the wait pauses 1 ms between them.
constexpr int kProgramQuickQuestions = 32;
constexpr int kEraseQuickQuestions = 4;

std::string HexAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", address);
    return text;
}

// Twice the worst case, but never below `floorMs`.
int Limit(int maxMs, int floorMs) { return std::max(floorMs, maxMs > 0x3FFFFFFF ? 0x7FFFFFFF : 2 * maxMs); }

}  // namespace

// Gives the message only; whether the cable is lost is asked of spi.Lost().
std::string SpiNorFlash::Lost() const { return "the cable was lost"; }

// Raising CS# is what makes the chip carry out the command, so each one needs a transaction of its
// own.
void SpiNorFlash::Command(std::initializer_list<uint8_t> bytes) {
    spi.Select();
    spi.Send(std::span<const uint8_t>(bytes.begin(), bytes.size()));
    spi.Deselect();
}

void SpiNorFlash::WakeAndReset() {
    // The wake-up has to come first, because a chip in deep power-down ignores the reset commands.
    Command({0xAB});
    spi.Pause(1);  // tRES1: a few microseconds
    // Reset enable arms the chip for the very next command only, so nothing may come between these
    // two.
    Command({0x66});
    Command({0x99});
    spi.Pause(1);  // tRST: tens of microseconds
}

// The answer is taken after Deselect, because on a scan master the last bit is captured only by
// the scan that ends the transaction.
bool SpiNorFlash::ReadJedecId(std::array<uint8_t, 3>& id) {
    spi.Select();
    const uint8_t opcode = 0x9F;
    spi.Send(std::span<const uint8_t>(&opcode, 1));
    const SpiMaster::Ticket ticket = spi.Receive(id.size());
    spi.Deselect();
    return spi.Take(ticket, id);
}

// SFDP reads use a 3-byte address and 8 dummy clocks whatever address mode the chip is in, so this
// does not go through Addressed.
bool SpiNorFlash::ReadSfdp(uint32_t address, std::span<uint8_t> out) {
    const uint8_t command[4] = {0x5A, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                                static_cast<uint8_t>(address)};
    spi.Select();
    spi.Send(command);
    spi.Dummy(8, false);
    const SpiMaster::Ticket ticket = spi.Receive(out.size());
    spi.Deselect();
    return spi.Take(ticket, out);
}

int SpiNorFlash::ReadParameters(SpiNorParameters& parameters, std::string& reason) {
    return ParseSfdp([this](uint32_t address, std::span<uint8_t> out) { return ReadSfdp(address, out); }, parameters,
                     reason);
}

// A lost cable reads as 0xFF, which has every flag set; callers must ask spi.Lost() before they
// trust a bit.
uint8_t SpiNorFlash::ReadStatus(uint8_t opcode) {
    spi.Select();
    spi.Send(std::span<const uint8_t>(&opcode, 1));
    const SpiMaster::Ticket ticket = spi.Receive(1);
    spi.Deselect();
    uint8_t status = 0xFF;
    spi.Take(ticket, std::span<uint8_t>(&status, 1));
    return status;
}

// Builds opcode and address, high byte first. For address 0x01234567 on a large chip, a read is 13
// 01 23 45 67 with 4-byte opcodes and 03 01 23 45 67 in 4-byte mode. Small chips get three address
// bytes. An opcode4 of 0 means there is none, and the plain opcode is kept.
std::vector<uint8_t> SpiNorFlash::Addressed(uint8_t opcode, uint8_t opcode4, uint32_t address) const {
    std::vector<uint8_t> bytes;
    bool four = fourByteMode || chip.addressMode == SpiAddressMode::FourByte;
    if (chip.Large() && !four && opcode4 != 0) {
        opcode = opcode4;
        four = true;
    }
    bytes.push_back(opcode);
    if (four) bytes.push_back(static_cast<uint8_t>(address >> 24));
    bytes.push_back(static_cast<uint8_t>(address >> 16));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(static_cast<uint8_t>(address));
    return bytes;
}

// Must be called just before the read it describes. Only the bits set in the mask are compared.
void SpiNorFlash::ExpectStatus(uint8_t value, uint8_t mask) {
    if (spi.Recording()) spi.ExpectReceive(std::span<const uint8_t>(&value, 1), std::span<const uint8_t>(&mask, 1));
}

// Without the check only the command goes out, and a failure has to show up in the wait that
// follows the operation.
int SpiNorFlash::WriteEnable(bool check, uint32_t address, const char* what, std::string& reason) {
    Command({0x06});
    if (!check) return 0;
    ExpectStatus(kWel, kWel | kWip);
    const uint8_t status = ReadStatus();
    if (spi.Lost()) {
        reason = Lost();
        return 1;
    }
    // This test must precede the WEL test: 0xFF has WEL set, so a dead MISO line would otherwise
    // pass as a chip ready to write.
    if (status == 0xFF) {
        reason = std::string("the chip gives no answer (its status reads 0xFF) before the ") + what + " at " +
                 HexAddress(address) + ": is MISO, MOSI, SCK or CS not reaching it?";
        return 1;
    }
    if ((status & kWel) == 0) {
        reason = std::string("the chip did not set its write enable latch (WEL) for the ") + what + " at " +
                 HexAddress(address) + " (status 0x" + [status] {
                     char text[4];
                     std::snprintf(text, sizeof text, "%02X", status);
                     return std::string(text);
                 }() + "): is it write-protected, or is MOSI or CS not reaching it?";
        return 1;
    }
    return 0;
}

// Returns 0 once WIP is clear. The typical time passes first, then status questions go out in
// bursts of quickQuestions with 1 ms between bursts, until limitMs is over. With refusal set, a
// chip that never started the command is reported as well. The blind time matters only on a
// recording cable.
int SpiNorFlash::WaitReady(uint32_t address, const char* what, int64_t typicalUs, int limitMs, int quickQuestions,
                           bool refusal, int64_t blindUs, std::string& reason) {
    if (spi.Recording()) {
        // Nothing comes back to poll: the longest time passes, then the file checks the chip is
        // done (a chip still busy, or one that refused the command, fails the player there).
        if (blindUs >= 1000)
            spi.Pause(static_cast<int>(std::min<int64_t>((blindUs + 999) / 1000, INT32_MAX)));
        else
            spi.Idle(static_cast<int>(std::max<int64_t>(blindUs, 0)));
        ExpectStatus(0, refusal ? kWip | kWel : kWip);
        ReadStatus();
        ++polls;
        if (!spi.Lost()) return 0;
        reason = Lost();
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    // Time limits use the larger of this sum and the host's clock, so the wait also ends where
    // pauses take little or no host time.
    int pausedMs = 0;
    // The typical time first, at most the limit.
    typicalUs = std::min<int64_t>(typicalUs, int64_t{limitMs} * 1000);
    // Whole milliseconds are paused and the rest is left to polling: 45500 us pauses 45 ms, while
    // 700 us idles within the scans.
    if (typicalUs >= 1000) {
        spi.Pause(static_cast<int>(typicalUs / 1000));
        pausedMs += static_cast<int>(typicalUs / 1000);
    } else if (typicalUs > 0) {
        spi.Idle(static_cast<int>(typicalUs));
    }
    bool first = true;
    const size_t ahead = static_cast<size_t>(std::max(1, spi.AskAhead()));
    const uint8_t opcode = 0x05;
    while (true) {
        // One transaction of continuous status reads, several asked ahead on a queuing cable.
        spi.Select();
        spi.Send(std::span<const uint8_t>(&opcode, 1));
        std::deque<SpiMaster::Ticket> asked;
        enum { Busy, Ready, Refused, Timeout, CableLost } outcome = Busy;
        uint8_t last = 0;
        for (int question = 0; outcome == Busy && question < quickQuestions; ++question) {
            while (asked.size() < ahead) asked.push_back(spi.Receive(1));
            uint8_t status = 0xFF;
            const bool taken = spi.Take(asked.front(), std::span<uint8_t>(&status, 1));
            asked.pop_front();
            ++polls;
            last = status;
            // Checked before the bits, because the all-ones answer of a lost cable would look like
            // a busy chip.
            if (!taken || spi.Lost()) {
                outcome = CableLost;
            } else if ((status & kWip) == 0) {
                // Only the first answer can show a refusal: WIP clear with WEL still set means the
                // operation never began. Once the chip has been seen busy, it did accept the
                // command.
                outcome = refusal && first && (status & kWel) != 0 ? Refused : Ready;
            } else {
                const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
                if (std::max<long long>(wall, pausedMs) >= limitMs) outcome = Timeout;
            }
            first = false;
        }
        spi.Deselect();
        if (!asked.empty()) {
            uint8_t unused = 0;
            // Taking the newest ticket delivers all the older ones too, so no answer is left in
            // flight when the next transaction starts.
            spi.Take(asked.back(), std::span<uint8_t>(&unused, 1));  // the answers asked ahead: dropped
        }
        switch (outcome) {
            case Ready: return 0;
            case CableLost: reason = Lost(); return 1;
            case Refused:
                reason = std::string("the chip refused the ") + what + " at " + HexAddress(address) +
                         " (WEL still set, WIP clear): is that part of it protected?";
                return 1;
            case Timeout:
                reason = std::string("the chip is still busy (WIP set) ") + std::to_string(limitMs) + " ms after the " +
                         what + " at " + HexAddress(address) +
                         (last == 0xFF ? " (its status reads 0xFF: is MISO still reaching the device?)" : "");
                return 1;
            case Busy: break;
        }
        spi.Pause(1);
        ++pausedMs;
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        // The next round then asks once, and its answer decides between ready and timeout, so a
        // chip that finished during the pause is not reported as busy.
        if (std::max<long long>(wall, pausedMs) >= limitMs) quickQuestions = 1;  // one last question
    }
}

// The bit's place depends on the method: SR1 bit 6 for 2, SR2 bit 7 for 3 and SR2 bit 1 for the
// others. On a lost cable it reads as set.
bool SpiNorFlash::QuadEnableBit() {
    switch (chip.quadEnable) {
        case 2: return (ReadStatus(0x05) & 0x40) != 0;
        case 3: return (ReadStatus(0x3F) & 0x80) != 0;
        default: return (ReadStatus(0x35) & 0x02) != 0;
    }
}

// Reads the register, changes the one bit and writes it back, so that the other settings survive:
// under method 6 an SR2 of 0x04 becomes 0x06. The registers are read before the write enable,
// which stays next to the write it is for.
int SpiNorFlash::WriteQuadEnableBit(bool on, std::string& reason) {
    const int method = chip.quadEnable;
    std::vector<uint8_t> command;
    if (method == 2) {
        const uint8_t sr1 = ReadStatus(0x05);
        command = {0x01, static_cast<uint8_t>(on ? sr1 | 0x40 : sr1 & ~0x40)};
    } else if (method == 3) {
        const uint8_t sr2 = ReadStatus(0x3F);
        command = {0x3E, static_cast<uint8_t>(on ? sr2 | 0x80 : sr2 & ~0x80)};
    } else if (method == 6) {
        const uint8_t sr2 = ReadStatus(0x35);
        command = {0x31, static_cast<uint8_t>(on ? sr2 | 0x02 : sr2 & ~0x02)};
    } else {
        // Both registers in one write: a one-byte write would clear SR2 on some of these parts.
        const uint8_t sr1 = ReadStatus(0x05), sr2 = ReadStatus(0x35);
        // The mask drops WIP and WEL, which are state and not settings. Setting the bit with SR1
        // 0x1C and SR2 0x00 sends 01 1C 02.
        command = {0x01, static_cast<uint8_t>(sr1 & 0xFC), static_cast<uint8_t>(on ? sr2 | 0x02 : sr2 & ~0x02)};
    }
    if (WriteEnable(true, 0, "status register write", reason) != 0) return 1;
    spi.Select();
    spi.Send(command);
    spi.Deselect();
    // Refusal is not tested here, because reading the bit back below shows whether the write took
    // effect.
    if (WaitReady(0, "status register write", 0, kStatusWriteLimitMs, kEraseQuickQuestions, false,
                  int64_t{kStatusWriteLimitMs} * 1000, reason) != 0)
        return 1;
    if (QuadEnableBit() != on) {
        reason = std::string("the chip's quad-enable bit did not ") + (on ? "set" : "clear") +
                 " (is its status register protected?)";
        return 1;
    }
    return 0;
}

int SpiNorFlash::Begin(const SpiNorParameters& parameters, bool wantQuad, std::string& reason) {
    chip = parameters;
    fourByteMode = false;
    quad = false;
    quadBitChanged = false;
    // Quad needs all four: the request, both extra lines, a quad read opcode and a known enable
    // method. If one is missing, reads silently use the single-line command.
    const bool useQuad = wantQuad && spi.QuadWired() && chip.quadRead && chip.quadEnable >= 0;
    if (chip.Large() && chip.addressMode != SpiAddressMode::FourByte) {
        // 4-byte mode unless the chip has a 4-byte opcode for every command used.
        bool opcodes = chip.read4 && chip.program4 && (!useQuad || chip.quadRead4);
        // A single erase type without a 4-byte opcode is enough to put the whole chip into 4-byte
        // mode.
        for (const SpiEraseType& erase : chip.erases) opcodes = opcodes && erase.opcode4 != 0;
        if (!opcodes) {
            if (!chip.enterB7) {
                reason = "the chip is larger than 16 MiB but has neither 4-byte opcodes nor 4-byte mode (0xB7)";
                return 1;
            }
            // Some chips accept the mode switch only after a write enable.
            if (chip.enterWithWriteEnable) Command({0x06});
            Command({0xB7});
            fourByteMode = true;
        }
    }
    if (useQuad) {
        // Method 0 has no bit to set, so the chip counts as enabled without being asked.
        const bool found = chip.quadEnable == 0 || QuadEnableBit();
        // The bit reads as set on a lost cable, so without this test Begin would succeed with no
        // chip behind it.
        if (spi.Lost()) {
            reason = Lost();
            return 1;
        }
        if (!found) {
            if (WriteQuadEnableBit(true, reason) != 0) return 1;
            // Tells End to clear the bit again; one that was already set is left as it was found.
            quadBitChanged = true;
        }
        quad = true;
    }
    return 0;
}

// Carries on after a failed quad-enable write, so that the chip still leaves 4-byte mode. The
// first reason is the one kept.
int SpiNorFlash::End(std::string& reason) {
    int failed = 0;
    if (quadBitChanged) {
        if (WriteQuadEnableBit(false, reason) != 0) failed = 1;
        quadBitChanged = false;
    }
    quad = false;
    if (fourByteMode) {
        if (chip.enterWithWriteEnable) Command({0x06});
        Command({0xE9});
        fourByteMode = false;
    }
    if (spi.Lost() && failed == 0) {
        reason = Lost();
        failed = 1;
    }
    return failed;
}

bool SpiNorFlash::PastTheEnd(uint64_t address, uint64_t bytes, std::string& reason) const {
    // A size of 0 means unknown, and then nothing is checked. On a 16 MiB chip, 32 bytes from
    // 0x00FFFFF0 end at 0x01000010 and are refused, with 0x00FFFFFF named as the last address.
    if (chip.sizeBytes == 0 || address + bytes <= chip.sizeBytes) return false;
    reason = "the range reaches past the chip's end at " + HexAddress(static_cast<uint32_t>(chip.sizeBytes - 1));
    return true;
}

// One read command covers the whole range, since the chip advances the address by itself while it
// is clocked. The sink gets the chunks in address order and stops the read by returning false,
// which still counts as success here; callers keep their own note of why they stopped.
int SpiNorFlash::ReadChunks(uint32_t address, uint64_t bytes,
                            const std::function<bool(uint32_t, std::span<const uint8_t>)>& sink, std::string& reason,
                            const ReadExpectation& expect) {
    if (bytes == 0) return 0;
    if (PastTheEnd(address, bytes, reason)) return 1;
    const std::vector<uint8_t> command =
        quad ? Addressed(chip.quadOpcode, chip.quadRead4 ? 0x6C : 0, address) : Addressed(0x03, chip.read4 ? 0x13 : 0, address);
    spi.Select();
    spi.Send(command);
    if (quad) spi.Dummy(chip.quadDummyClocks, true);
    // One chunk in flight while the one before is taken.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(bytes, kReadChunk)));
    std::vector<uint8_t> expected, care;
    const bool expecting = expect && spi.Recording();
    struct Asked {
        SpiMaster::Ticket ticket;
        uint32_t address;
        size_t count;
    };
    std::deque<Asked> asked;
    uint64_t done = 0, requested = 0;
    bool stop = false;
    auto takeOldest = [&]() {
        const Asked oldest = asked.front();
        asked.pop_front();
        // All chunks share this buffer, so the sink must use or copy the data before it returns.
        const std::span<uint8_t> out(buffer.data(), oldest.count);
        if (!spi.Take(oldest.ticket, out)) return false;
        done += oldest.count;
        if (!sink(oldest.address, out)) stop = true;
        return true;
    };
    while (requested < bytes && !stop) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(bytes - requested, kReadChunk));
        if (expecting) {
            // Starts as all ones with every bit compared; the callback then fills in the real data
            // and clears care bits where needed.
            expected.assign(count, 0xFF);
            care.assign(count, 0xFF);
            expect(static_cast<uint32_t>(address + requested), expected, care);
            spi.ExpectReceive(expected, care);
        }
        asked.push_back({quad ? spi.ReceiveQuad(count) : spi.Receive(count),
                         static_cast<uint32_t>(address + requested), count});
        requested += count;
        // With three chunks, the first is taken once the second is asked for, the second after the
        // third, and the last after Deselect.
        if (asked.size() > 1 && !takeOldest()) break;
    }
    spi.Deselect();
    while (!asked.empty() && !stop && !spi.Lost())
        if (!takeOldest()) break;
    // Once the sink has stopped the read its result is settled, so a cable lost afterwards is not
    // reported here.
    if (spi.Lost() && !stop) {
        reason = Lost();
        return 1;
    }
    return 0;
}

int SpiNorFlash::Read(uint32_t address, std::span<uint8_t> out, const Progress& progress, std::string& reason) {
    bool stopped = false;
    const int result = ReadChunks(address, out.size(),
                                  [&](uint32_t at, std::span<const uint8_t> chunk) {
                                      std::copy(chunk.begin(), chunk.end(), out.begin() + (at - address));
                                      const uint64_t done = uint64_t{at - address} + chunk.size();
                                      if (progress && !progress(done)) stopped = true;
                                      return !stopped;
                                  },
                                  reason);
    // ReadChunks reports a stop by the sink as success, so the flag is what tells an interrupted
    // read from a complete one.
    if (result == 0 && stopped) {
        reason = "interrupted";
        return 1;
    }
    return result;
}

// An empty expected span compares against 0xFF. The return value only says whether the reading
// worked: a difference also returns 0, with its address in first, and -1 there means none was
// found. A wrong byte 5 of a chunk at 0x1000 gives 0x1005.
int SpiNorFlash::FirstDifference(uint32_t address, uint64_t bytes, std::span<const uint8_t> expected,
                                 int64_t& first, const Progress& progress, std::string& reason) {
    first = -1;
    bool stopped = false;
    const int result = ReadChunks(address, bytes,
                                  [&](uint32_t at, std::span<const uint8_t> chunk) {
                                      const size_t offset = at - address;
                                      for (size_t i = 0; i < chunk.size(); ++i) {
                                          const uint8_t want = expected.empty() ? 0xFF : expected[offset + i];
                                          if (chunk[i] != want) {
                                              first = int64_t{at} + static_cast<int64_t>(i);
                                              // Stops without setting the flag, so a difference is
                                              // not mistaken for an interruption.
                                              return false;
                                          }
                                      }
                                      if (progress && !progress(uint64_t{offset} + chunk.size())) stopped = true;
                                      return !stopped;
                                  },
                                  reason);
    if (result == 0 && stopped) {
        reason = "interrupted";
        return 1;
    }
    return result;
}

int SpiNorFlash::Verify(uint32_t address, std::span<const uint8_t> expected, int64_t& mismatch,
                        const Progress& progress, std::string& reason) {
    // Empty data gives a length of 0, which reads nothing and finds no mismatch, so it never turns
    // into a blank check.
    return FirstDifference(address, expected.size(), expected, mismatch, progress, reason);
}

int SpiNorFlash::BlankCheck(uint32_t address, uint64_t bytes, int64_t& dirty, const Progress& progress,
                            std::string& reason) {
    return FirstDifference(address, bytes, {}, dirty, progress, reason);
}

// Programs page by page, since a chip wraps around inside the page when a program command runs
// past its end. With 256-byte pages, 0x120 bytes from 0x10F0 go out as 0x10, 0x100 and 0x10 bytes.
// The range must already be erased, because programming only turns ones into zeros.
int SpiNorFlash::Program(uint32_t address, std::span<const uint8_t> data, const Progress& progress,
                         std::string& reason) {
    if (PastTheEnd(address, data.size(), reason)) return 1;
    // A page size of 0 becomes 1, which avoids a division by zero below.
    const uint32_t page = std::max<uint32_t>(chip.pageBytes, 1);
    // The time is rounded up to milliseconds and doubled: 3000 us gives 4, then 8, and the floor
    // lifts it to 50; 60000 us gives 122.
    const int limitMs = Limit(chip.programMaxUs / 1000 + 1, kProgramLimitMs);
    bool checked = false;
    for (uint64_t offset = 0; offset < data.size();) {
        const uint64_t at = uint64_t{address} + offset;
        const uint64_t pieceEnd = std::min<uint64_t>((at / page + 1) * page, uint64_t{address} + data.size());
        const std::span<const uint8_t> piece = data.subspan(static_cast<size_t>(offset), static_cast<size_t>(pieceEnd - at));
        offset += piece.size();
        // Skipped pieces make no progress call of their own; the offset reported after the next
        // programmed piece includes them.
        if (std::all_of(piece.begin(), piece.end(), [](uint8_t b) { return b == 0xFF; })) continue;
        // WEL read back once a run; after that a refused program shows in its first status.
        if (WriteEnable(!checked, static_cast<uint32_t>(at), "page program", reason) != 0) return 1;
        checked = true;
        std::vector<uint8_t> command = Addressed(0x02, chip.program4 ? 0x12 : 0, static_cast<uint32_t>(at));
        command.insert(command.end(), piece.begin(), piece.end());
        spi.Select();
        spi.Send(command);
        spi.Deselect();
        if (WaitReady(static_cast<uint32_t>(at), "page program", chip.programTypicalUs, limitMs, kProgramQuickQuestions,
                      true, chip.programMaxUs, reason) != 0)
            return 1;
        if (progress && !progress(offset)) {
            reason = "interrupted";
            return 1;
        }
    }
    return 0;
}

// Carries out the steps in order, checking the write enable latch before each one. The first
// failure ends the run, with the earlier steps already erased.
int SpiNorFlash::Erase(std::span<const SpiEraseStep> steps, const Progress& progress, std::string& reason) {
    uint64_t done = 0;
    for (const SpiEraseStep& step : steps) {
        const char* what = step.chip ? "chip erase" : step.bytes >= 65536 ? "block erase" : "sector erase";
        if (WriteEnable(true, step.address, what, reason) != 0) return 1;
        int limitMs = kChipLimitMs;
        int64_t typicalUs = 0;
        int64_t blindUs = int64_t{limitMs} * 1000;
        if (step.chip) {
            spi.Select();
            const uint8_t opcode = 0xC7;
            spi.Send(std::span<const uint8_t>(&opcode, 1));
            spi.Deselect();
            // A chip maximum of 100000 ms allows 200000 ms of polling, while the blind wait below
            // uses the plain maximum.
            if (chip.chipEraseMaxMs > 0) limitMs = Limit(chip.chipEraseMaxMs, 1000);
            typicalUs = int64_t{chip.chipEraseTypicalMs} * 1000;
            if (chip.chipEraseMaxMs > 0) blindUs = int64_t{chip.chipEraseMaxMs} * 1000;
        } else {
            const SpiEraseType* type = chip.Erase(step.bytes);
            if (type == nullptr) {
                reason = "the chip has no " + std::to_string(step.bytes) + "-byte erase";
                return 1;
            }
            spi.Select();
            spi.Send(Addressed(type->opcode, type->opcode4, step.address));
            spi.Deselect();
            // A maximum of 400 ms gives a limit of 800 and one of 30 is raised to 100; without
            // one, the limit is 8000 for blocks of 64 KiB and up and 2000 below.
            limitMs = type->maxMs > 0 ? Limit(type->maxMs, 100) : step.bytes >= 65536 ? kBlockLimitMs : kSectorLimitMs;
            typicalUs = int64_t{type->typicalMs} * 1000;
            blindUs = int64_t{type->maxMs > 0 ? type->maxMs : limitMs} * 1000;
        }
        if (WaitReady(step.address, what, typicalUs, limitMs, kEraseQuickQuestions, true, blindUs, reason) != 0) return 1;
        done += step.bytes;
        // Asked only after the step has finished, so an interruption does not leave the chip in
        // the middle of an erase.
        if (progress && !progress(done)) {
            reason = "interrupted";
            return 1;
        }
    }
    return 0;
}
