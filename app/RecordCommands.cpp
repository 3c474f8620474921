/*
 * Programs or verifies the flash from a data file of addressed records instead of one flat image.
 * LoadRecords turns the file into Segments, settles the range in runOptions and leaves the bytes
 * in bus order; the commands then pass these segments to the erase, write and verify calls. A mask
 * beside the bytes keeps padding out of the verify. The first step that fails ends the command
 * with 1, and a flash call counts as good only when the cable reports no failure either.
 */
#include "app/RecordCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/PrintRange.h"
#include "app/RecordingHeader.h"
#include "app/RunOptions.h"
#include "app/SerialNumber.h"
#include "base/Console.h"
#include "base/Crc32.h"
#include "datafile/RecordFile.h"
#include "datafile/RecordFormat.h"
#include "platform/Files.h"
#include "platform/StopSignals.h"
#include "setup/FlashProgrammer.h"

namespace {

int Fail(const std::string& message) {
    // A command stopped on request ends with the entry's "Interrupted !" alone.
    if (!StopRequested()) PrintMessage(message, 0);
    return 1;
}

// A run of whole flash words that records touch, in bus order: `care` has the bits that belong
// to some record.
struct Segment {
    int32_t start = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> care;
    int32_t Length() const { return static_cast<int32_t>(bytes.size()); }
};

// Reads the data file's records, checks where they go and settles and prints the range.
// Fills `segments` (flash byte addresses). Returns 0, or 1 after the failure message.
int LoadRecords(FlashProgrammer& flashProgrammer, std::vector<Segment>& segments) {
    const std::string& path = runOptions.dataPath;
    std::ifstream in;
    // Opening a folder as a stream can succeed on some systems, so it is refused here; errno is
    // set by hand because the message below takes its reason from there.
    if (KindOfPath(path) == PathKind::Directory) {
        errno = EISDIR;
    } else {
        in.open(path, std::ios::binary);
    }
    if (!in.is_open()) return Fail("File open failure ! - " + path + ": " + std::strerror(errno) + "\n");

    std::vector<DataRecord> records;
    std::string error, note;
    if (!ReadRecordFile(in, RecordFormatOf(path), records, error, &note))
        return Fail("File read failure ! - " + path + ": " + error + "\n");
    if (!note.empty()) PrintMessage("Note - " + path + ": " + note + "\n", 1);
    if (records.empty()) return Fail("File read failure ! - " + path + ": no data records\n");

    const FlashConfig& config = flashProgrammer.config;
    const int width = config.dataWidth >= 1 && config.dataWidth <= 4 ? config.dataWidth : 1;
    // The size of a serial flash comes from its block layout, that of a parallel one from its
    // words: 2-byte words with an address width of 20 give 2 << 20 = 2097152 bytes. It needs 64
    // bits, as 4 << 30 is already 4294967296.
    const int64_t flashSize = config.spi ? static_cast<int64_t>(config.spiFlash.LayoutBytes())
                              : config.addrWidth >= 0 && config.addrWidth <= 30 ? int64_t{width} << config.addrWidth
                                                                               : 0;
    const int64_t start = runOptions.start;
    if (!CheckRecordsWithin(records, start, flashSize, "the flash", error))
        return Fail("File read failure ! - " + path + ": " + error + "\n");
    // The offset is 0 here: a record's own address is held against the length, which is the same
    // as start + address staying inside the range.
    if (runOptions.length != -1 && !CheckRecordsWithin(records, 0, runOptions.length, "the range", error))
        return Fail("File read failure ! - " + path + ": " + error + "\n");

    std::sort(records.begin(), records.end(),
              [](const DataRecord& a, const DataRecord& b) { return a.address < b.address; });
    const int64_t first = static_cast<int64_t>(records.front().address) + start;
    int64_t end = 0;
    for (const DataRecord& record : records)
        end = std::max<int64_t>(end, static_cast<int64_t>(record.address + record.bytes.size()) + start);
    // With no length given, the range shrinks to what the records span. With start 0x1000 and
    // records of 16 bytes at 0x10 and 8 bytes at 0x40, it becomes start 0x1010, length 0x38.
    // runOptions.start changes here, so the code below must go on using the local start, or the
    // first record's address would count twice.
    if (runOptions.length == -1) {
        runOptions.start = static_cast<int32_t>(first);
        runOptions.length = static_cast<int32_t>(end - first);
    }
    runOptions.end = static_cast<int32_t>(static_cast<uint32_t>(runOptions.start) +
                                          static_cast<uint32_t>(runOptions.length));
    PrintRange();

    // Records in address order never overlap: each starts a segment unless its first word is
    // already in the one before.
    segments.clear();
    for (const DataRecord& record : records) {
        const int64_t at = static_cast<int64_t>(record.address) + start;
        // Rounds the record out to whole words: with 2-byte words, 3 bytes at address 5 take 4 up
        // to 8.
        const int64_t wordStart = at / width * width;
        const int64_t wordEnd = (at + static_cast<int64_t>(record.bytes.size()) + width - 1) / width * width;
        // A record whose first word begins exactly where the last segment ends is joined to it as
        // well.
        if (segments.empty() || segments.back().start + segments.back().Length() < wordStart) {
            segments.push_back({static_cast<int32_t>(wordStart), {}, {}});
        }
        Segment& segment = segments.back();
        const size_t size = static_cast<size_t>(wordEnd - segment.start);
        if (segment.bytes.size() < size) {
            // Padding is 0xFF, the erased state of NOR flash, so writing it programs no bits, and
            // its care of 0 keeps it out of the verify.
            segment.bytes.resize(size, 0xFF);
            segment.care.resize(size, 0x00);
        }
        const size_t offset = static_cast<size_t>(at - segment.start);
        std::copy(record.bytes.begin(), record.bytes.end(), segment.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        std::fill_n(segment.care.begin() + static_cast<std::ptrdiff_t>(offset), record.bytes.size(), uint8_t{0xFF});
    }
    // The run's serial number goes into the records' bytes; each of its bytes must fall into a
    // segment, and every byte it takes counts in the verify.
    if (runSerial.Taken()) {
        size_t put = 0;
        for (Segment& segment : segments) {
            put += runSerial.Patch(segment.bytes.data(), segment.start, segment.bytes.size());
            for (size_t i = 0; i < segment.care.size(); ++i)
                if (runSerial.Covers(segment.start + static_cast<int64_t>(i))) segment.care[i] = 0xFF;
        }
        // A smaller count means that part of the number falls outside the segments and would not
        // be written.
        if (put != runSerial.Bytes().size()) return Fail(SerialOutsideText());
    }
    uint32_t crc = 0;
    // Each segment's CRC seeds the next one. It covers the padding and the serial number, and is
    // taken before the bytes go into bus order.
    for (const Segment& segment : segments) crc = Crc32(segment.bytes.data(), segment.bytes.size(), crc);
    AnnotateRecording(flashProgrammer, true, runOptions.start, runOptions.length, true, crc);
    // The mask goes through the same reordering as the data, or its bits would no longer line up
    // with the data bits they belong to.
    for (Segment& segment : segments) {
        flashProgrammer.pinMap.ToBusOrder(segment.bytes.data(), segment.Length());
        flashProgrammer.pinMap.ToBusOrder(segment.care.data(), segment.Length());
    }
    return 0;
}

int VerifySegments(FlashProgrammer& flashProgrammer, const std::vector<Segment>& segments) {
    for (const Segment& segment : segments) {
        if (flashProgrammer.Flash().VerifyFlash(segment.bytes.data(), segment.start, segment.Length(),
                                        segment.care.data()) != 0 ||
            flashProgrammer.CableFailed() != 0)
            return Fail("JTAG Flash verify failure !\n");
    }
    return 0;
}

// The runs of erase blocks that the segments touch, as [start, end) byte ranges; an area past
// the block layout is passed on as it is, so that the erase refuses it.
std::vector<std::pair<int64_t, int64_t>> BlockRuns(FlashProgrammer& flashProgrammer,
                                                   const std::vector<Segment>& segments) {
    const FlashConfig& config = flashProgrammer.config;
    std::vector<std::pair<int64_t, int64_t>> blocks;  // every block of the layout
    int64_t at = 0;
    for (const EraseBlock& entry : config.eraseBlocks) {
        if (entry.count <= 0 || entry.size == 0) break;
        // Segment starts are signed 32-bit values, so the list needs no block that begins at 2^31
        // or above; stopping there also bounds it for a very large count.
        for (int32_t n = 0; n < entry.count && at < (int64_t{1} << 31); ++n, at += entry.size)
            blocks.emplace_back(at, at + entry.size);
    }
    std::vector<std::pair<int64_t, int64_t>> runs;
    auto add = [&runs](int64_t first, int64_t last) {
        // Runs that touch or overlap become one, so a block shared by two segments is erased once.
        // This relies on the segments coming in address order.
        if (!runs.empty() && runs.back().second >= first) {
            runs.back().second = std::max(runs.back().second, last);
        } else {
            runs.emplace_back(first, last);
        }
    };
    for (const Segment& segment : segments) {
        const int64_t first = segment.start;
        const int64_t last = first + segment.Length();
        int64_t covered = first;
        for (const auto& block : blocks) {
            if (block.second <= first || block.first >= last) continue;
            add(block.first, block.second);
            covered = std::max(covered, block.second);
        }
        // With 0x10000-byte blocks ending at 0x100000, a segment from 0xFFF00 to 0x100100 first
        // adds its last block, then this rest, which merge into the run 0xF0000 to 0x100100.
        if (covered < last) add(covered, last);
    }
    return runs;
}

}  // namespace

int RecordWriteCommand(FlashProgrammer& flashProgrammer, bool eraseFirst) {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    std::vector<Segment> segments;
    if (LoadRecords(flashProgrammer, segments) != 0) return 1;
    if (eraseFirst) {
        // All erasing comes before the first write: two segments can share a block, and erasing
        // for the second would wipe what was written for the first.
        for (const auto& [first, last] : BlockRuns(flashProgrammer, segments)) {
            if (flashProgrammer.Flash().EraseFlash(static_cast<int>(first), static_cast<int>(last - first)) != 0 ||
                flashProgrammer.CableFailed() != 0)
                return Fail("JTAG Flash erase failure !\n");
        }
    }
    for (const Segment& segment : segments) {
        if (flashProgrammer.Flash().WriteFlash(segment.bytes.data(), segment.start, segment.Length()) != 0 ||
            flashProgrammer.CableFailed() != 0)
            return Fail("JTAG Flash write failure !\n");
    }
    return runOptions.verify ? VerifySegments(flashProgrammer, segments) : 0;
}

// Compares the flash with the same segments a write would build, without an erase or write call
// and whether or not -v is given.
int RecordVerifyCommand(FlashProgrammer& flashProgrammer) {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    std::vector<Segment> segments;
    if (LoadRecords(flashProgrammer, segments) != 0) return 1;
    return VerifySegments(flashProgrammer, segments);
}
