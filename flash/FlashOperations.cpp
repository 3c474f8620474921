// The five flash operations and the steps they share: the range check, the entry into EXTEST,
// the closing scan and the progress reports, all on the cycles of the parallel bus.
#include "flash/FlashOperations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "base/Console.h"
#include "base/Text.h"
#include "flash/ChipPace.h"
#include "flash/ChipPoller.h"
#include "flash/ParallelFlashSettings.h"
#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"

namespace {

// Byte range in flash words: W0 = start / dataWidth, Wend = end / dataWidth, and the bytes of
// word Wend that still belong to the range.
struct WordRange {
    int64_t first = 0;
    int64_t end = 0;
    int tail = 0;
};

WordRange ToWords(int start, int length, int dataWidth) {
    const int64_t endByte = static_cast<int64_t>(start) + length;
    return {start / dataWidth, endByte / dataWidth, static_cast<int>(endByte % dataWidth)};
}

// Percentage of the walk at word `index`; 64-bit so that a large range cannot overflow, and a
// range of no whole word never divides by zero.
int Percent(int64_t index, const WordRange& words) {
    const int64_t span = words.end > words.first ? words.end - words.first : 1;
    return static_cast<int>((index - words.first) * 100 / span);
}

bool IsBlankWord(const uint8_t* word, int width) {
    for (int k = 0; k < width; ++k)
        if (word[k] != 0xFF) return false;
    return true;
}

int ClampCycles(int count) {
    if (count < 0) return 0;
    return count > ParallelFlashSettings::kMaxCycles ? ParallelFlashSettings::kMaxCycles : count;
}

}  // namespace

FlashOperations::FlashOperations(const ParallelFlashSettings& flashConfig, ParallelNorBus& norBus)
    : config(flashConfig), cycles(norBus), bus(norBus.Bus()), progress(PrintPercentProgress) {}

void FlashOperations::SetStopFlag(const std::atomic<bool>* flag) { bus.SetStopFlag(flag); }

bool FlashOperations::StopAsked() const { return bus.StopAsked(); }

void FlashOperations::Report(FlashStep step, int percent, int64_t done, int64_t total,
                             int64_t block) {
    if (progress) progress(FlashProgress{step, percent, done, total, block});
}

void FlashOperations::StopOnRequest() { bus.StopSession(); }

void FlashOperations::StopWriteOnRequest() {
    // A chip of the Intel command set shows its status after a program: back to its array first.
    if (config.programming.poll == PollMode::Status) cycles.CommandCycle(0, 0xFF);
    StopOnRequest();
}

void FlashOperations::RestoreSafeValues() { bus.RestoreSafeValues(); }

bool FlashOperations::CableLost() const { return bus.Lost(); }

// The pipelined read walk shared by read, blank check and verify: each scan applies the next
// address and captures the word of the address before it. `sink(word, position, value)` gets
// each byte of the range in order and returns false to stop the walk. Returns 0 after the whole
// range, 1 when the range was refused (cable untouched), 2 when the sink stopped the walk
// (device still in EXTEST), 3 when the cable's back end failed (the sink got nothing of the
// scan that failed) and 4 when a stop was asked for (the board already left safe). On a
// recording cable `expect(offset, count)` states before each captured scan what the range's
// bytes offset to offset + count - 1 must read (through ExpectData).
template <typename Sink, typename Expect>
int FlashOperations::ReadWalk(FlashStep step, int start, int length, Sink&& sink, Expect&& expect) {
    if (CheckRange(start, length) != 0) return 1;
    const int width = config.dataWidth;
    const WordRange words = ToWords(start, length, width);
    const int readCycles = ClampCycles(config.readCycleCount);
    if (readCycles == 0) {
        EnterExtest(true, static_cast<uint32_t>(words.first));
    } else {
        // The FCD file's read cycles first (address 0: the first word), then the data lines are
        // let go with the strobes high before the read set-up.
        EnterExtest(false, 0);
        for (int n = 0; n < readCycles; ++n) {
            const uint32_t commandAddress = config.readAddr[static_cast<size_t>(n)];
            cycles.CommandCycle(commandAddress == 0 ? static_cast<uint32_t>(words.first) : commandAddress,
                         config.readData[static_cast<size_t>(n)]);
        }
        cycles.SetDataDrivers(false);
        cycles.SetBusIdle();
        cycles.Scan();
        cycles.SetupRead(static_cast<uint32_t>(words.first));
        cycles.Scan();
    }

    std::array<uint8_t, 4> word{};
    // Hands the first `count` bytes of the sampled word to the sink; false once it stops.
    auto handle = [&](int64_t index, int count) {
        for (int k = 0; k < count; ++k)
            if (!sink(index, k, word[static_cast<size_t>(k)])) return false;
        return true;
    };

    // The scans of the walk, numbered from 0: scan n < inner applies word first + 1 + n and
    // captures word first + n; scan `inner` applies word end and captures word end - 1, which
    // belongs to the range only when the range holds a whole word; the last scan applies nothing
    // new and captures word end itself (its first `tail` bytes belong to the range).
    const int64_t inner = words.end > words.first ? words.end - words.first - 1 : 0;
    const int64_t scans = inner + 2;
    // A window of captured scans is queued before their captures are needed, so that a cable
    // with latency makes one round trip per window; the captures are consumed in order. A cable
    // that delivers in part gets the next window queued before the walk waits for the one
    // before, so that its peer never runs dry. Scans queued past a byte that stops the sink
    // only read.
    // What scan n captures, for a recording cable: the word the scan before applied.
    const bool recording = bus.Recording();
    auto expectScan = [&](int64_t n) {
        if (n < inner)
            expect(n * width, width);
        else if (n == inner && words.end > words.first)
            expect((words.end - 1 - words.first) * width, width);
        else if (n > inner && words.tail > 0)
            expect((words.end - words.first) * width, words.tail);
    };
    const int window = bus.CaptureWindow();
    const int windows = bus.WindowsInFlight();
    // The windows queued and not yet consumed, oldest first: each one's scan count.
    std::array<int, 2> inFlight{};
    int oldest = 0;  // the entry (0 or 1) of the oldest window in flight
    int windowsQueued = 0;
    int64_t next = 0;  // the next scan to queue
    bool stop = false;
    for (int64_t done = 0; done < scans;) {
        while (!stop && windowsQueued < windows && next < scans) {
            const int block = (oldest + windowsQueued) % windows;
            int queued = 0;
            for (; queued < window && next < scans; ++queued, ++next) {
                // A stop is taken before a scan that applies a new address, after the words
                // already scanned have reached the sink.
                if (next < inner && bus.StopAsked()) {
                    stop = true;
                    break;
                }
                if (next <= inner)
                    cycles.SetAddress(static_cast<uint32_t>(next < inner ? words.first + 1 + next : words.end));
                if (recording) expectScan(next);
                bus.QueueCapture();
            }
            if (queued == 0) break;
            inFlight[static_cast<size_t>(block)] = queued;
            ++windowsQueued;
        }
        if (windowsQueued == 0) break;  // a stop before anything more was queued
        const int queued = inFlight[static_cast<size_t>(oldest)];
        if (windowsQueued == 1 || stop)
            bus.DeliverAll();
        else
            bus.DeliverOldest(queued);
        if (bus.Lost()) {
            bus.DropCaptures();
            return 3;
        }
        for (int q = 0; q < queued; ++q) {
            const int64_t n = done + q;
            bus.TakeCapture();
            cycles.SampleData(word.data());
            bool more = true;
            if (n < inner) {
                const int64_t i = words.first + 1 + n;
                more = handle(i - 1, width);
                if (more && i % 64 == 0) Report(step, Percent(i, words), (i - words.first) * width, length);
            } else if (n == inner) {
                more = !(words.end > words.first) || handle(words.end - 1, width);
            } else {
                more = handle(words.end, words.tail);
            }
            if (!more) {
                bus.DropCaptures();
                return 2;
            }
        }
        done += queued;
        oldest = (oldest + 1) % windows;
        --windowsQueued;
    }
    if (stop) {
        StopOnRequest();
        return 4;
    }
    return 0;
}


const char* FlashOperations::RangeProblem(int start, int length) const {
    // The FCD reader keeps dataWidth at 1 to 4 and the size below 2^31; a record that was never
    // read holds no flash at all.
    const bool usable = config.dataWidth >= 1 && config.dataWidth <= 4 && config.addrWidth >= 0 &&
                        config.addrWidth <= 30;
    const int64_t size = usable ? int64_t{config.dataWidth} << config.addrWidth : 0;
    const int flashSize = size < INT32_MAX ? static_cast<int>(size) : INT32_MAX;
    // The sum wraps as a 32-bit signed value; a wrapped end lies below the start.
    const int end = static_cast<int>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length));
    if (start > end || start < 0) return "Wrong Address !\n";
    if (start >= flashSize) return "Begin Address TOO Large !\n";
    if (end > flashSize) return "End Address TOO Large !\n";
    // The word walk pairs the caller's buffer with whole flash words from the start on.
    if (start % config.dataWidth != 0) return "Address Not Aligned !\n";
    return nullptr;
}

int FlashOperations::CheckRange(int start, int length) {
    const char* problem = RangeProblem(start, length);
    if (problem == nullptr) return 0;
    PrintMessage(problem, 0);
    return 1;
}

int FlashOperations::EnterExtest(bool readSetup, uint32_t firstWord) {
    cycles.EnterExtest(readSetup, firstWord);
    return 0;
}

int FlashOperations::LeaveExtest() {
    RestoreSafeValues();
    PrintMessage("OK  \n", 0);
    return 0;
}

void PrintPercentProgress(const FlashProgress& progress) {
    if (progress.step == FlashStep::Erase) return;
    char text[16];
    std::snprintf(text, sizeof text, "%3d%%%c%c%c%c", progress.percent, 8, 8, 8, 8);
    ConsoleWrite(text);
    ConsoleFlush();
}

int FlashOperations::ReadFlash(uint8_t* buffer, int start, int length) {
    PrintMessage("\n[Read]\n", 0);
    uint8_t* next = buffer;
    const int result = ReadWalk(
        FlashStep::Read, start, length,
        [&next](int64_t, int, uint8_t value) {
            *next++ = value;
            return true;
        },
        [](int64_t, int) {});
    if (result != 0) return 1;
    LeaveExtest();
    return 0;
}

int FlashOperations::BlankCheck(int start, int length) {
    PrintMessage("\n[Blank]\n", 0);
    int64_t missedAddress = 0;
    unsigned missedValue = 0;
    const int width = config.dataWidth;
    const int result = ReadWalk(FlashStep::Blank, start, length,
                                [&](int64_t index, int position, uint8_t value) {
                                    if (value == 0xFF) return true;
                                    missedAddress = index * width + position;
                                    missedValue = value;
                                    return false;
                                },
                                [this](int64_t, int count) {
                                    static constexpr uint8_t kErased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
                                    cycles.ExpectData(kErased, nullptr, count);
                                });
    // Range refused (cable untouched), cable lost, or stopped (board left safe).
    if (result == 1 || result == 3 || result == 4) return 1;
    if (result == 2) {
        // A byte that is not erased: named (its byte address on the flash's data lines and its
        // value there), and the pins still go back to their safe values.
        char line[96];
        std::snprintf(line, sizeof line, "Not erased at %ld (0x%lX): 0x%02X\n",
                      static_cast<long>(missedAddress), static_cast<unsigned long>(missedAddress),
                      missedValue);
        PrintMessage(line, 0);
        RestoreSafeValues();
        return 1;
    }
    LeaveExtest();
    return 0;
}

int FlashOperations::VerifyFlash(const uint8_t* data, int start, int length,
                                 const uint8_t* careMask) {
    PrintMessage("\n[Verify]\n", 0);
    const uint8_t* next = data;
    const uint8_t* nextCare = careMask;
    // A badly mismatched range would print a line for every byte: after the first ones the rest
    // are counted (debug mode prints them all).
    constexpr int64_t kShownMisses = 64;
    const bool showAll = DebugMode();
    int64_t missed = 0;
    const int result =
        ReadWalk(FlashStep::Verify, start, length, [&](int64_t index, int position, uint8_t value) {
            const uint8_t expected = *next++;
            const uint8_t care = nextCare != nullptr ? *nextCare++ : 0xFF;
            if (((expected ^ value) & care) != 0 && (++missed <= kShownMisses || showAll)) {
                char line[160];
                std::snprintf(line, sizeof line,
                              "Verify missed at %ld (0x%lX) + %d Original:0x%X JTAG:0x%X\n",
                              static_cast<long>(index), static_cast<unsigned long>(index),
                              position, static_cast<unsigned>(expected),
                              static_cast<unsigned>(value));
                PrintMessage(line, 0);
            }
            return true;
        },
        [&](int64_t offset, int count) {
            cycles.ExpectData(data + offset, careMask != nullptr ? careMask + offset : nullptr, count);
        });
    if (!showAll && missed > kShownMisses) {
        const int64_t rest = missed - kShownMisses;
        PrintMessage("... and " + GroupedDecimal(static_cast<uint64_t>(rest)) +
                         (rest == 1 ? " more byte differs\n" : " more bytes differ\n"),
                     0);
    }
    if (result != 0) return 1;
    LeaveExtest();
    return missed != 0 ? 1 : 0;
}

int FlashOperations::WriteFlash(const uint8_t* data, int start, int length) {
    PrintMessage("\n[Write]\n", 0);
    if (config.programming.program == ProgramMode::Buffer) return WriteBuffered(data, start, length);
    if (CheckRange(start, length) != 0) return 1;
    const int width = config.dataWidth;
    const WordRange words = ToWords(start, length, width);
    const int commandCycles = ClampCycles(config.writeCycleCount);
    EnterExtest(false, 0);

    const int64_t last = words.tail != 0 ? words.end : words.end - 1;
    const uint8_t* next = data;
    ChipPace pace(config.programming.WordTimeUs());
    ChipPoller poller(cycles, config.programming.poll);
    const bool later = QuestionsLater();
    const int window = bus.CaptureWindow();
    for (int64_t i = words.first; i <= last; ++i) {
        if (StopAsked()) {
            poller.DropQuestions();
            StopWriteOnRequest();
            return 1;
        }
        const uint32_t address = static_cast<uint32_t>(i);
        // Bytes of a partial last word beyond the data are sent as 0xFF: programming leaves
        // those flash bits as they are.
        std::array<uint8_t, 4> word{0xFF, 0xFF, 0xFF, 0xFF};
        const int count = i < words.end ? width : words.tail;
        for (int k = 0; k < count; ++k) word[static_cast<size_t>(k)] = *next++;
        // Programming ones changes nothing on NOR flash: such a word costs no cycle.
        const bool blank = config.programming.skipBlank && IsBlankWord(word.data(), width);
        if (!blank) {
            for (int n = 0; n < commandCycles; ++n) {
                const uint32_t commandAddress = config.writeAddr[static_cast<size_t>(n)];
                cycles.CommandCycle(commandAddress == 0 ? address : commandAddress,
                             config.writeData[static_cast<size_t>(n)]);
            }
            if (later) {
                // The question's capture once the pace is over, the next word's first cycle once
                // the chip's longest time (or WriteDelay) is; checked once a window of captures
                // is queued, one round trip for all.
                cycles.WriteCycle(address, word.data(), WordIdleUs(pace),
                                  std::max(config.writeDelayUs, config.programming.wordTimeMaxUs));
                poller.QueueQuestion(address, word.data());
                if (poller.QueuedQuestions() >= window && CheckQuestions(poller) != 0) return 1;
            } else {
                cycles.WriteCycle(address, word.data(), WordIdleUs(pace));
                if (config.programming.pollWrite && WaitProgrammed(address, word.data(), pace) != 0) return 1;
            }
        }
        if (CableLost()) {
            poller.DropQuestions();
            return 1;
        }
        if (i % 64 == 0)
            Report(FlashStep::Write, Percent(i, words), (i - words.first) * width, length);
    }
    if (later && CheckQuestions(poller) != 0) return 1;
    // A chip of the Intel command set shows its status after a program: back to its array.
    if (config.programming.poll == PollMode::Status) cycles.CommandCycle(0, 0xFF);
    LeaveExtest();
    return 0;
}

const EraseBlock* FlashOperations::LayoutEntry(int taken) const {
    constexpr int kMaxEntries = 15;
    if (taken < 0 || taken >= kMaxEntries || taken >= ParallelFlashSettings::kMaxBlocks) return nullptr;
    const EraseBlock& entry = config.eraseBlocks[static_cast<size_t>(taken)];
    return entry.count <= 0 || entry.size == 0 ? nullptr : &entry;
}

bool FlashOperations::BlockBeginsIn(int64_t start, int64_t end) const {
    // The walk of EraseFlash, a layout entry at a time: `block` is where the entry begins.
    int64_t block = 0;
    for (int taken = 0;; ++taken) {
        if (block >= end) return false;
        const EraseBlock* entry = LayoutEntry(taken);
        if (entry == nullptr) return true;  // the erase walk reports the end of the layout
        const int64_t size = entry->size;
        // Below 2^63: count < 2^31, size < 2^32, block < 2^31.
        const int64_t entryEnd = block + static_cast<int64_t>(entry->count) * size;
        if (entryEnd > start) {
            const int64_t first = block >= start ? 0 : (start - block + size - 1) / size;
            if (first < entry->count) return block + first * size < end;
        }
        block = entryEnd;
    }
}

int FlashOperations::EraseFlash(int start, int length, bool needBlock) {
    PrintMessage("\n[Erase]\n", 0);
    if (CheckRange(start, length) != 0) return 1;
    if (needBlock && !BlockBeginsIn(start, static_cast<int64_t>(start) + length)) {
        PrintMessage("No Block Begins in the Range !\n", 0);
        return 1;
    }
    const int commandCycles = ClampCycles(config.eraseCycleCount);
    EnterExtest(false, 0);

    const int64_t end = static_cast<int64_t>(start) + length;
    int64_t block = 0;      // byte address of the current block
    int entriesTaken = 0;
    int64_t blocksLeft = 0;
    int64_t blockSize = 0;
    int64_t blockIndex = 0;  // the block's number in the layout, from 0
    char line[96];
    if (end > 0) {
        do {
            if (blocksLeft == 0) {
                const EraseBlock* entry = LayoutEntry(entriesTaken++);
                if (entry == nullptr) {
                    PrintMessage("Erase Block Out of Boundary !", 0);
                    // The blocks before stay erased; the pins still return to their safe values.
                    RestoreSafeValues();
                    return 1;
                }
                blocksLeft = entry->count;
                blockSize = entry->size;
            }
            if (StopAsked()) {
                StopOnRequest();
                return 1;
            }
            if (block < start) {
                std::snprintf(line, sizeof line, "Skip Block %ld (0x%lX)\n",
                              static_cast<long>(block), static_cast<unsigned long>(block));
                PrintMessage(line, 2);
            } else {
                const int64_t done = block - start;
                Report(FlashStep::Erase, length > 0 ? static_cast<int>(done * 100 / length) : 0,
                       done, length, block);
                // Address 0 stands for the block; the address lines carry its word index.
                const uint32_t blockWord = static_cast<uint32_t>(block / config.dataWidth);
                for (int n = 0; n < commandCycles; ++n) {
                    const uint32_t commandAddress = config.eraseAddr[static_cast<size_t>(n)];
                    const uint32_t value = config.eraseData[static_cast<size_t>(n)];
                    cycles.CommandCycle(commandAddress == 0 ? blockWord : commandAddress, value);
                    std::snprintf(line, sizeof line, "Erase Command %lx @ %lx \n",
                                  static_cast<unsigned long>(value),
                                  static_cast<unsigned long>(commandAddress));
                    PrintMessage(line, 2);
                }
                std::snprintf(line, sizeof line, "Erase Block %ld (0x%lX)\n",
                              static_cast<long>(block), static_cast<unsigned long>(block));
                PrintMessage(line, 2);
                if (config.programming.poll == PollMode::None)
                    bus.Pause(config.eraseDelay);
                else if (WaitErased(block, blockIndex, blockWord) != 0)
                    return 1;
                if (CableLost()) return 1;
            }
            block += blockSize;
            ++blockIndex;
            --blocksLeft;
        } while (block < end);
    }
    bus.Release();
    PrintMessage("OK\n", 0);
    return 0;
}
