#include "app/RunCommand.h"

#include <cerrno>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "app/PrintMessage.h"
#include "app/PrintRange.h"
#include "app/RecordCommands.h"
#include "app/RunOptions.h"
#include "datafile/RecordFile.h"
#include "datafile/RecordFormat.h"
#include "platform/Files.h"
#include "setup/FlashProgrammer.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int Fail(const char* message) {
    PrintMessage(message, 0);
    return 1;
}

// The data file of R: the read goes into a fresh file beside the target, which replaces the
// target only once everything is written, so a failed read never costs the user an existing
// file. Whatever is not committed is removed again. A target that is not a regular file (a
// device, a pipe) is written in place, as nothing beside it may be created or renamed; so is an
// existing file where no new file can be made or renamed beside it, once the read succeeded.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { Discard(); }

    // Fails where opening the target for writing would fail: an existing target must be
    // writable and not a directory, and a new one must be creatable.
    bool Open(const std::string& name) {
        target = name;
        const PathKind kind = KindOfPath(name);
        existed = kind == PathKind::Regular;
        if (kind != PathKind::Missing) {
            if (kind == PathKind::Directory) return false;
            if (kind != PathKind::Regular) {
                file.reset(std::fopen(name.c_str(), "wb"));
                return file != nullptr;
            }
            File probe(std::fopen(name.c_str(), "r+b"));  // neither creates nor truncates
            if (probe == nullptr) return false;
            // Replace the file a symbolic link names, not the link.
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::canonical(name, error);
            if (error) return false;
            target = resolved.string();
        }
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = target + ".tmp" + std::to_string(CurrentProcessId()) + "." +
                                    std::to_string(serial++);
            bool nameTaken = false;
            // The replacement keeps the file's owner where the rights allow (a run under sudo),
            // and its mode.
            file.reset(CreateNewFile(candidate, existed ? &target : nullptr, nameTaken));
            if (file == nullptr) {
                if (nameTaken) continue;
                break;
            }
            path = std::move(candidate);
            return true;
        }
        // No file fits beside the target (a name near the length limit, a folder closed to new
        // files): an existing target is written in place once the read succeeded, a new one is
        // made under its own name and removed again when the read fails.
        if (existed) {
            inPlace = true;
            return true;
        }
        bool nameTaken = false;
        file.reset(CreateNewFile(target, nullptr, nameTaken));
        if (file == nullptr) return false;
        path = target;
        return true;
    }

    // Writes all bytes, closes the file and puts it in place of the target. False on any
    // shortfall.
    bool Commit(const uint8_t* data, size_t size) {
        if (inPlace) return WriteInPlace(data, size);
        if (file == nullptr) return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !closed) return false;
        if (path.empty()) return true;  // written in place
        if (!MoveFileOver(path, target)) {
            // A folder that takes new files but keeps others' files in place (sticky, as /tmp):
            // an existing target that may be written is written in place.
            Discard();
            return existed && WriteInPlace(data, size);
        }
        path.clear();
        return true;
    }

    void Discard() {
        file.reset();
        if (!path.empty()) std::remove(path.c_str());
        path.clear();
    }

private:
    // Overwrites the existing target from its start and cuts it to `size`.
    bool WriteInPlace(const uint8_t* data, size_t size) {
        File out(std::fopen(target.c_str(), "r+b"));
        if (out == nullptr) return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, out.get()) == size;
        if (!written || std::fflush(out.get()) != 0) return false;
        if (!TruncateFile(out.get(), size)) return false;
        return std::fclose(out.release()) == 0;
    }

    File file;
    std::string path;    // the file being written, removed unless committed
    std::string target;
    bool inPlace = false;  // the existing target is written at commit
    bool existed = false;  // the target is an existing regular file
};

using Bytes = std::unique_ptr<uint8_t[]>;

// A buffer of `length` bytes; false for a length that cannot be allocated. Its bytes are left
// unset: the pages are touched only by what is put in them, so a length far beyond the file or
// the flash costs no memory before it is refused.
bool Allocate(Bytes& buffer, int32_t length) {
    if (length < 0) return false;
    try {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The conversions leave a partial last word as it is. Where the bit order moves bits, such a
// word would reach the bus (and come back) in data-file order, so the commands then work on
// whole words: the range is rounded up to the next word, the bytes past the data are 0xFF in
// file order (all ones on the bus whatever the bit order, and programming a one leaves a flash
// bit as it is), and a verify compares only the bits that belong to the data.

// True when the conversion to bus order moves some bit of a word.
bool BitOrderMovesBits() {
    FlashPinMap& map = flashProgrammer.pinMap;
    const int width = map.dataWidth;
    if (width < 1 || width > FlashPinMap::kMaxWordBytes) return false;
    for (int bit = 0; bit < 8 * width; ++bit) {
        std::array<uint8_t, FlashPinMap::kMaxWordBytes> word{};
        word[static_cast<size_t>(bit / 8)] = static_cast<uint8_t>(1u << (bit % 8));
        const auto before = word;
        map.ToBusOrder(word.data(), width);
        if (word != before) return true;
    }
    return false;
}

// Byte count the flash operations work on: the command's length, rounded up to whole words when
// its last word is partial and the bit order moves bits. A range that the operations refuse
// anyway (unaligned start, end past 2^31 - 1) keeps its length, so it is refused as given.
int32_t WholeWordLength() {
    const int32_t length = runOptions.length;
    const int width = flashProgrammer.pinMap.dataWidth;
    if (length <= 0 || width < 2 || width > FlashPinMap::kMaxWordBytes) return length;
    if (length % width == 0 || runOptions.start % width != 0) return length;
    const int64_t rounded = (int64_t{length} / width + 1) * width;
    if (int64_t{runOptions.start} + rounded > std::numeric_limits<int32_t>::max()) return length;
    return BitOrderMovesBits() ? static_cast<int32_t>(rounded) : length;
}

// The command's buffer: `span` bytes for the flash operations (see WholeWordLength), of which
// the first `length` are the user's. For a rounded-up range `care` holds, in bus order, the
// bits that belong to the user's bytes; it is empty when every bit counts.
struct CommandBuffer {
    Bytes bytes;
    Bytes care;
    int32_t span = 0;
    const uint8_t* Care() const { return care.get(); }
};

// Allocates the command's buffer for the range of runOptions. False when it cannot be had.
bool Allocate(CommandBuffer& buffer) {
    const int32_t length = runOptions.length;
    buffer.span = WholeWordLength();
    if (!Allocate(buffer.bytes, buffer.span)) return false;
    if (buffer.span == length) return true;
    if (!Allocate(buffer.care, buffer.span)) return false;
    std::fill(buffer.care.get(), buffer.care.get() + length, uint8_t{0xFF});
    std::fill(buffer.care.get() + length, buffer.care.get() + buffer.span, uint8_t{0});
    flashProgrammer.pinMap.ToBusOrder(buffer.care.get(), buffer.span);
    return true;
}

// Settles length and end and prints the range report.
void SettleRange(int32_t defaultLength) {
    if (runOptions.length == -1) runOptions.length = defaultLength;
    runOptions.end = static_cast<int32_t>(static_cast<uint32_t>(runOptions.start) +
                                          static_cast<uint32_t>(runOptions.length));
    PrintRange();
}

// W, V and A: opens the data file, settles the range from its size when no length was given.
// Returns 0, or 1 after the failure message.
int OpenDataFile(File& file) {
    file.reset(std::fopen(runOptions.dataPath.c_str(), "rb"));
    // A directory opens for reading here but holds no data.
    if (file == nullptr || IsDirectory(file.get()))
        return Fail("File open failure !\n");
    int32_t size = runOptions.length;
    if (runOptions.length == -1) {
        const int64_t fileSize = GetFileSize(file.get());
        if (fileSize < 0) return Fail("File read failure !\n");
        if (fileSize > std::numeric_limits<int32_t>::max()) return Fail("File too large !\n");
        size = static_cast<int32_t>(fileSize);
    }
    SettleRange(size);
    return 0;
}

// Allocates the buffer, reads `length` bytes of the data file into it and converts them to bus
// order. Returns 0, or 1 after the failure message.
int LoadData(std::FILE* file, CommandBuffer& buffer) {
    if (!Allocate(buffer)) return Fail("Memory allocate failure !\n");
    const size_t length = static_cast<size_t>(runOptions.length);
    if (length > 0 && std::fread(buffer.bytes.get(), 1, length, file) != length)
        return Fail("File read failure !\n");
    std::fill(buffer.bytes.get() + length, buffer.bytes.get() + buffer.span, uint8_t{0xFF});
    flashProgrammer.pinMap.ToBusOrder(buffer.bytes.get(), buffer.span);
    return 0;
}

int Verify(const CommandBuffer& buffer) {
    if (flashProgrammer.VerifyFlash(buffer.bytes.get(), runOptions.start, buffer.span,
                                    buffer.Care()) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash verify failure !\n");
    return 0;
}

int WriteAndVerify(const CommandBuffer& buffer) {
    if (flashProgrammer.WriteFlash(buffer.bytes.get(), runOptions.start, buffer.span) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash write failure !\n");
    return runOptions.verify ? Verify(buffer) : 0;
}

int ReadCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    SettleRange(256);
    ReplacementFile output;
    if (!output.Open(runOptions.dataPath)) return Fail("File open failure !\n");
    CommandBuffer buffer;
    if (!Allocate(buffer)) return Fail("Memory allocate failure !\n");
    // A cable that lost its board read nothing: the file is left as it was.
    if (flashProgrammer.ReadFlash(buffer.bytes.get(), runOptions.start, buffer.span) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash read failure !\n");
    if (runOptions.verify && Verify(buffer) != 0) return 1;
    flashProgrammer.pinMap.FromBusOrder(buffer.bytes.get(), buffer.span);
    // A record file's name asks for records, at the bytes' flash addresses (W puts them back
    // where they were without -s).
    const RecordFormat format = RecordFormatOf(runOptions.dataPath);
    if (format != RecordFormat::Raw) {
        const std::string text = WriteRecordFile(format, buffer.bytes.get(),
                                                 static_cast<size_t>(runOptions.length),
                                                 static_cast<uint32_t>(runOptions.start),
                                                 SRecordAddressBytesOf(runOptions.dataPath));
        if (!output.Commit(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            return Fail("File write failure !\n");
        return 0;
    }
    if (!output.Commit(buffer.bytes.get(), static_cast<size_t>(runOptions.length)))
        return Fail("File write failure !\n");
    return 0;
}

int EraseCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    SettleRange(256);
    if (flashProgrammer.EraseFlash(runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash erase failure !\n");
    if (runOptions.verify &&
        (flashProgrammer.BlankCheck(runOptions.start, runOptions.length) != 0 ||
         flashProgrammer.CableFailed() != 0))
        return Fail("JTAG Flash blank failure !\n");
    return 0;
}

// The start of W, V and A: the device check, then the whole range of the data file in the
// buffer, converted to bus order.
int CheckAndLoad(CommandBuffer& buffer) {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    File file;
    if (OpenDataFile(file) != 0) return 1;
    return LoadData(file.get(), buffer);
}

bool IsRecordFile() { return RecordFormatOf(runOptions.dataPath) != RecordFormat::Raw; }

int WriteCommand() {
    if (IsRecordFile()) return RecordWriteCommand(false);
    CommandBuffer buffer;
    if (CheckAndLoad(buffer) != 0) return 1;
    return WriteAndVerify(buffer);
}

int VerifyCommand() {
    if (IsRecordFile()) return RecordVerifyCommand();
    CommandBuffer buffer;
    if (CheckAndLoad(buffer) != 0) return 1;
    return Verify(buffer);
}

// Erase, then write. The data is read before anything is erased, so a file shorter than the
// length fails without costing the flash's contents.
int AutoCommand() {
    if (IsRecordFile()) return RecordWriteCommand(true);
    CommandBuffer buffer;
    if (CheckAndLoad(buffer) != 0) return 1;
    if (flashProgrammer.EraseFlash(runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash erase failure !\n");
    return WriteAndVerify(buffer);
}

}  // namespace

int64_t GetFileSize(std::FILE* file) { return SizeOfOpenFile(file); }

int RunCommand() {
    switch (runOptions.command) {
        case 'R':
        case 'r':
            return ReadCommand();
        case 'W':
        case 'w':
            return WriteCommand();
        case 'E':
        case 'e':
            return EraseCommand();
        case 'V':
        case 'v':
            return VerifyCommand();
        case 'T':
        case 't':
            return flashProgrammer.CheckDevice();
        case 'A':
        case 'a':
            return AutoCommand();
        default:
            PrintMessage("Unknown command !\n", 0);
            return -1;
    }
}
