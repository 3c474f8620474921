#include "datafile/RecordFile.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

// Prints the low 8 bits only, so a wider value gives its last byte: 0x1234 gives "34". The offset
// and checksum code below relies on this cut.
std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string LineError(int line, const std::string& reason) {
    return "line " + std::to_string(line) + ": " + reason;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of the hex digit pairs of `text`; false for an odd count or a character that is no
// hex digit.
bool HexBytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& reason) {
    bytes.clear();
    // An even count lets the loop read text[i + 1] without passing the end. Empty text is accepted
    // and gives no bytes, so callers check for a minimum size themselves.
    if (text.size() % 2 != 0) {
        reason = "an odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            reason = "'" + std::string(1, high < 0 ? text[i] : text[i + 1]) + "' is no hex digit";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// The first byte is the most significant: 0x12, 0x34 gives 0x1234. Up to 8 bytes fit in the
// result.
uint64_t BigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The line without its line end and blanks at either end.
std::string_view Stripped(const std::string& line) {
    // The view points into the caller's string and holds only until that string changes; ReadLines
    // is done with it before the next getline.
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The reader of one format: takes each non-blank line, adds its data to `records`, and tells
// when the end record has come. False with the reason (without the line) for a bad line.
class IntelHexLines {
public:
    bool Take(std::string_view text, int line, std::vector<DataRecord>& records, std::string& reason) {
        if (text.front() != ':') {
            reason = "not an Intel HEX record (it does not start with ':')";
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!HexBytes(text.substr(1), bytes, reason)) return false;
        if (bytes.size() < 5 || bytes.size() != static_cast<size_t>(bytes[0]) + 5) {
            reason = "the record's length byte does not match its digits";
            return false;
        }
        const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
        if ((sum & 0xFFu) != 0) {
            const unsigned expected = (0x100u - ((sum - bytes.back()) & 0xFFu)) & 0xFFu;
            reason = "checksum 0x" + Hex2(bytes.back()) + " is wrong, it should be 0x" + Hex2(expected);
            return false;
        }
        const size_t count = bytes[0];
        const uint64_t offset = BigEndian(&bytes[1], 2);
        const uint8_t type = bytes[3];
        const uint8_t* data = &bytes[4];
        static constexpr int kLengths[] = {-1, 0, 2, 4, 2, 4};  // per type; -1: any
        if (type > 5) {
            reason = "unknown record type 0x" + Hex2(type);
            return false;
        }
        if (kLengths[type] >= 0 && count != static_cast<size_t>(kLengths[type])) {
            reason = "a record of type 0x" + Hex2(type) + " holds " + std::to_string(kLengths[type]) +
                     " data bytes, not " + std::to_string(count);
            return false;
        }
        switch (type) {
            case 0:
                if (count > 0) AddData(offset, data, count, line, records);
                break;
            case 1: ended = true; break;
            case 2:
                base = BigEndian(data, 2) << 4;
                segmented = true;
                break;
            case 4:
                base = BigEndian(data, 2) << 16;
                segmented = false;
                break;
            default: break;  // start addresses
        }
        return true;
    }
    bool Complete(bool, std::string&) const { return ended; }
    bool ended = false;
    static constexpr const char* kEnd = "end-of-file record";

private:
    // The record's bytes from `offset` on. Past the 64 KiB of the offset a segment address
    // (type 02) wraps to the segment's start, a linear one (type 04) runs on and wraps at 4 GiB,
    // as the format defines: a record that wraps becomes two runs of the same line.
    void AddData(uint64_t offset, const uint8_t* data, size_t count, int line, std::vector<DataRecord>& records) const {
        const uint64_t span = segmented ? 0x10000u : uint64_t{1} << 32;
        const uint64_t start = segmented ? offset : (base + offset) % span;
        const size_t first = static_cast<size_t>(std::min<uint64_t>(count, span - start));
        const uint64_t origin = segmented ? base : 0;
        records.push_back({origin + start, std::vector<uint8_t>(data, data + first), line});
        if (first < count) records.push_back({origin, std::vector<uint8_t>(data + first, data + count), line});
    }

    uint64_t base = 0;
    bool segmented = false;  // the base came from a segment address record
};

class SRecordLines {
public:
    bool Take(std::string_view text, int line, std::vector<DataRecord>& records, std::string& reason) {
        if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] < '0' || text[1] > '9') {
            reason = "not an S-record (it does not start with S0 to S9)";
            return false;
        }
        const int type = text[1] - '0';
        std::vector<uint8_t> bytes;
        if (!HexBytes(text.substr(2), bytes, reason)) return false;
        if (bytes.empty() || bytes.size() != static_cast<size_t>(bytes[0]) + 1) {
            reason = "the record's count byte does not match its digits";
            return false;
        }
        const unsigned sum = std::accumulate(bytes.begin(), bytes.end() - 1, 0u);
        const unsigned expected = ~sum & 0xFFu;
        if (bytes.back() != expected) {
            reason = "checksum 0x" + Hex2(bytes.back()) + " is wrong, it should be 0x" + Hex2(expected);
            return false;
        }
        static constexpr int kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        if (type == 4) {
            reason = "unknown record type S4";
            return false;
        }
        const size_t addressBytes = static_cast<size_t>(kAddressBytes[type]);
        if (bytes.size() < addressBytes + 2) {
            reason = "a record of type S" + std::to_string(type) + " needs a " + std::to_string(addressBytes) +
                     "-byte address";
            return false;
        }
        const uint64_t address = BigEndian(&bytes[1], static_cast<int>(addressBytes));
        const auto first = bytes.begin() + 1 + static_cast<std::ptrdiff_t>(addressBytes);
        const auto last = bytes.end() - 1;
        if (type >= 1 && type <= 3) {
            if (first != last) records.push_back({address, std::vector<uint8_t>(first, last), line});
            ++dataRecords;
            counted = false;
        }
        if (type == 5 || type == 6) {
            // The count record holds the number of data records before it.
            if (address != dataRecords) {
                reason = "the count record S" + std::to_string(type) + " says " + std::to_string(address) +
                         " data records, the file has " + std::to_string(dataRecords) + " before it";
                return false;
            }
            counted = true;
        }
        if (type >= 7) ended = true;
        return true;
    }
    // Whether the file read so far is whole: it has its end record, or a count record that
    // matches closes it (as srec_cat writes by default). A file with neither is taken when its
    // last line is whole, with `note` saying so: each data record carries its checksum.
    bool Complete(bool lastLineEnded, std::string& note) const {
        if (ended || counted) return true;
        if (!lastLineEnded) return false;
        note = "no end record (S7, S8 or S9) and no count record (S5, S6); read as complete, every record's "
               "checksum is right";
        return true;
    }
    bool ended = false;
    static constexpr const char* kEnd = "end record (S7, S8 or S9)";

private:
    uint64_t dataRecords = 0;
    bool counted = false;  // a matching count record with no data record after it
};

// The longest line taken: a record is at most 521 characters (Intel HEX: ':' and 260 bytes as
// hex digits; S-record 514), with room for blanks around it. A longer line is no record, and an
// endless one must not fill the memory.
constexpr size_t kMaxLineLength = 1024;

// The next line of `in` without its line end into `text`; false at the end of the input (the
// flags are left as the last line set them). `ended` tells whether the line had its line end,
// `tooLong` that it ran past kMaxLineLength (the rest of it is left unread).
bool NextLine(std::istream& in, std::string& text, bool& ended, bool& tooLong) {
    text.clear();
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) return false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            if (text.empty()) return false;
            ended = tooLong = false;
            return true;
        }
        if (c == '\n' || text.size() == kMaxLineLength) {
            ended = c == '\n';
            tooLong = !ended;
            return true;
        }
        text.push_back(static_cast<char>(c));
    }
}

template <typename Lines>
bool ReadLines(std::istream& in, std::vector<DataRecord>& records, std::string& error, std::string& note) {
    Lines lines;
    std::string text;
    int line = 0;
    bool lastLineEnded = true;
    bool tooLong = false;
    while (NextLine(in, text, lastLineEnded, tooLong)) {
        ++line;
        if (tooLong) {
            error = LineError(line, "longer than " + std::to_string(kMaxLineLength) + " characters, so no record");
            return false;
        }
        const std::string_view stripped = Stripped(text);
        if (stripped.empty()) continue;
        std::string reason;
        if (lines.ended) {
            error = LineError(line, std::string("data after the ") + Lines::kEnd);
            return false;
        }
        if (!lines.Take(stripped, line, records, reason)) {
            error = LineError(line, reason);
            return false;
        }
    }
    if (in.bad()) {
        error = "the file cannot be read";
        return false;
    }
    if (!lines.Complete(lastLineEnded, note)) {
        error = LineError(line + 1, std::string("the file ends without its ") + Lines::kEnd +
                                        " (cut short?)");
        return false;
    }
    return true;
}

// Refuses records whose bytes overlap, naming the later line of the first such pair.
bool CheckOverlaps(const std::vector<DataRecord>& records, std::string& error) {
    // Sorts indexes, so the records themselves keep their file order.
    std::vector<size_t> order(records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return records[a].address < records[b].address; });
    for (size_t i = 1; i < order.size(); ++i) {
        const DataRecord& before = records[order[i - 1]];
        const DataRecord& after = records[order[i]];
        // With non-empty records in address order, any overlap also shows up between two
        // neighbours, so one pass is enough. Touching is allowed: 16 bytes at 0x100 end at 0x110,
        // where the next record may start.
        if (before.address + before.bytes.size() > after.address) {
            const DataRecord& later = before.line > after.line ? before : after;
            const DataRecord& earlier = before.line > after.line ? after : before;
            error = LineError(later.line, "its bytes overlap those of line " + std::to_string(earlier.line));
            return false;
        }
    }
    return true;
}

// The count must fit one byte and the offset 16 bits, because Hex2 drops the rest.
std::string IntelRecord(unsigned type, unsigned offset, const uint8_t* data, size_t count) {
    std::string line = ":" + Hex2(static_cast<unsigned>(count)) + Hex2(offset >> 8) + Hex2(offset) + Hex2(type);
    // Adding the whole offset brings in its high byte times 256, which drops out of the low byte:
    // 0x12 + 0x1234 ends in 0x46, just as 0x12 + 0x34 does.
    unsigned sum = static_cast<unsigned>(count) + (offset >> 8) + offset + type;
    for (size_t i = 0; i < count; ++i) {
        line += Hex2(data[i]);
        sum += data[i];
    }
    return line + Hex2(0x100u - (sum & 0xFFu)) + "\n";
}

std::string SRecord(int type, uint32_t address, int addressBytes, const uint8_t* data, size_t count) {
    // Covers address, data and checksum: 2 + 16 + 1 is 19, written as 13. The total must not
    // exceed 255.
    const unsigned length = static_cast<unsigned>(addressBytes + count + 1);
    std::string line = "S" + std::to_string(type) + Hex2(length);
    unsigned sum = length;
    for (int i = addressBytes - 1; i >= 0; --i) {
        const unsigned byte = (address >> (8 * i)) & 0xFFu;
        line += Hex2(byte);
        sum += byte;
    }
    for (size_t i = 0; i < count; ++i) {
        line += Hex2(data[i]);
        sum += data[i];
    }
    return line + Hex2(~sum) + "\n";
}

}  // namespace

bool ReadRecordFile(std::istream& in, RecordFormat format, std::vector<DataRecord>& records,
                    std::string& error, std::string* note) {
    records.clear();
    std::string unused;
    std::string& noted = note != nullptr ? *note : unused;
    noted.clear();
    bool read = false;
    if (format == RecordFormat::IntelHex)
        read = ReadLines<IntelHexLines>(in, records, error, noted);
    else if (format == RecordFormat::SRecord)
        read = ReadLines<SRecordLines>(in, records, error, noted);
    else
        error = "not a record file";
    return read && CheckOverlaps(records, error);
}

bool CheckRecordsWithin(const std::vector<DataRecord>& records, int64_t offset, int64_t limit,
                        const std::string& what, std::string& error) {
    for (const DataRecord& record : records) {
        // Addresses are below 4 GiB (a segment address's below 0x110000), offsets are 32-bit: no
        // overflow.
        const int64_t first = static_cast<int64_t>(record.address) + offset;
        // One past the last byte, so a record may reach the limit exactly: with limit 0x1000 and
        // offset 0, 16 bytes at 0xFF0 pass and at 0xFF1 fail.
        const int64_t end = first + static_cast<int64_t>(record.bytes.size());
        if (first < 0 || end > limit) {
            error = LineError(record.line, "its bytes lie beyond " + what);
            return false;
        }
    }
    return true;
}

std::string WriteRecordFile(RecordFormat format, const uint8_t* data, size_t size, uint32_t address,
                            int addressBytes) {
    constexpr size_t kPerRecord = 16;
    std::string text;
    if (format == RecordFormat::IntelHex) {
        // Matches the reader's initial base, so data below 64 KiB gets no address record.
        uint32_t upper = 0;
        size_t done = 0;
        while (done < size) {
            const uint32_t at = static_cast<uint32_t>(address + done);
            if ((at >> 16) != upper) {
                upper = at >> 16;
                const uint8_t value[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
                text += IntelRecord(4, 0, value, 2);
            }
            // A record stays inside its 64 KiB segment.
            const size_t room = 0x10000u - (at & 0xFFFFu);
            // Starting at 0x1FFF8, room is 8: the first record takes 8 bytes, and the next starts
            // at 0x20000 after a new address record.
            const size_t count = std::min({kPerRecord, size - done, room});
            text += IntelRecord(0, at & 0xFFFFu, data + done, count);
            done += count;
        }
        return text + ":00000001FF\n";
    }
    // The last byte's address sets one width for the whole file: 16 bytes from 0xFFF8 end at
    // 0x10007, so they need 3 address bytes. Size 0 is split off because size - 1 would wrap.
    const uint64_t last = size == 0 ? address : uint64_t{address} + size - 1;
    int bytes = std::clamp(addressBytes, 2, 4);
    while (bytes < 4 && (last >> (8 * bytes)) != 0) ++bytes;
    static constexpr uint8_t kHeader[] = {'b', 's', 'r', 'f', 'l', 'a', 's', 'h'};
    text += SRecord(0, 0, 2, kHeader, sizeof kHeader);
    for (size_t done = 0; done < size; done += kPerRecord)
        text += SRecord(bytes - 1, static_cast<uint32_t>(address + done), bytes, data + done,
                        std::min(kPerRecord, size - done));
    // Widths 2, 3 and 4 pair data types S1, S2 and S3 with end types S9, S8 and S7.
    return text + SRecord(11 - bytes, 0, bytes, nullptr, 0);
}
