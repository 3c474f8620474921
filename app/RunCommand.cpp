#include "app/RunCommand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "app/IdentifyCommand.h"
#include "app/PrintRange.h"
#include "app/RecordCommands.h"
#include "app/RecordingHeader.h"
#include "app/RunOptions.h"
#include "app/SerialNumber.h"
#include "base/Console.h"
#include "base/Crc32.h"
#include "datafile/RecordFile.h"
#include "datafile/RecordFormat.h"
#include "flash/WholeWordRange.h"
#include "platform/FileSize.h"
#include "platform/Files.h"
#include "platform/ReplacementFile.h"
#include "platform/StopSignals.h"
#include "setup/FlashProgrammer.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int Fail(const char* message) {
    // A command stopped on request ends with the entry's "Interrupted !" alone.
    if (!StopRequested()) PrintMessage(message, 0);
    return 1;
}

// Today's message without its line end, then " - <path>: <reason>".
int FailOnFile(const char* message, const std::string& path, const std::string& reason) {
    std::string text(message);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    PrintMessage(text + " - " + path + ": " + reason + "\n", 0);
    return 1;
}

std::string SystemReason(int error) { return std::strerror(error); }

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
bool Allocate(FlashProgrammer& programmer, CommandBuffer& buffer) {
    const int32_t length = runOptions.length;
    buffer.span = WholeWordLength(programmer.pinMap, runOptions.start, length);
    if (!Allocate(buffer.bytes, buffer.span)) return false;
    if (buffer.span == length) return true;
    if (!Allocate(buffer.care, buffer.span)) return false;
    FillCareMask(programmer.pinMap, buffer.care.get(), length, buffer.span);
    return true;
}

// Settles length and end and prints the range report.
void SettleRange(int32_t defaultLength) {
    if (runOptions.length == -1) runOptions.length = defaultLength;
    runOptions.end = static_cast<int32_t>(static_cast<uint32_t>(runOptions.start) +
                                          static_cast<uint32_t>(runOptions.length));
    PrintRange();
}

// The data file of W, V and A, open, with what its size tells.
struct DataFile {
    File file;
    // A regular file's size; -1 for a FIFO or device, whose end only reading finds.
    int64_t size = -1;
};

// W, V and A: opens the data file, settles the range from its size when no length was given
// (a FIFO or device has no size: its length must be given). Returns 0, or 1 after the failure
// message.
int OpenDataFile(DataFile& data) {
    const std::string& path = runOptions.dataPath;
    File& file = data.file;
    file.reset(OpenForReading(path));
    if (file == nullptr) {
        // Windows refuses to open a directory at all (access denied): name it as such.
        const int error = errno;
        return FailOnFile("File open failure !\n", path,
                          SystemReason(KindOfPath(path) == PathKind::Directory ? EISDIR : error));
    }
    // A directory opens for reading here but holds no data.
    if (IsDirectory(file.get())) return FailOnFile("File open failure !\n", path, SystemReason(EISDIR));
    if (IsRegularFile(file.get())) {
        data.size = GetFileSize(file.get());
        if (data.size < 0) return FailOnFile("File read failure !\n", path, SystemReason(errno));
    }
    int32_t size = runOptions.length;
    if (runOptions.length == -1) {
        if (data.size < 0)
            return FailOnFile("File too large !\n", path, "not a regular file, so its length must be given with -l");
        if (data.size > std::numeric_limits<int32_t>::max()) return Fail("File too large !\n");
        size = static_cast<int32_t>(data.size);
    }
    SettleRange(size);
    return 0;
}

// Allocates the buffer, reads `length` bytes of the data file into it and converts them to bus
// order. A regular file shorter than the length fails before anything is read; a range the
// flash cannot take reads nothing (the command's operation refuses it). Returns 0, or 1 after
// the failure message.
int LoadData(FlashProgrammer& programmer, DataFile& data, CommandBuffer& buffer) {
    if (!Allocate(programmer, buffer)) return Fail("Memory allocate failure !\n");
    const size_t length = static_cast<size_t>(runOptions.length);
    const auto shortBy = [&length](size_t got) {
        return "it ends after " + std::to_string(got) + " of " + std::to_string(length) + " bytes";
    };
    if (data.size >= 0 && static_cast<uint64_t>(data.size) < length)
        return FailOnFile("File read failure !\n", runOptions.dataPath, shortBy(static_cast<size_t>(data.size)));
    if (programmer.Flash().RangeProblem(runOptions.start, runOptions.length) != nullptr) return 0;
    if (length > 0) {
        // A device may give nothing for as long as it likes: what was printed is handed on (also
        // into a file) and a stop request ends the wait.
        if (data.size < 0) {
            ConsoleFlush();
            SetStopEndsWaits(true);
        }
        const size_t got = StopRequested() ? 0 : std::fread(buffer.bytes.get(), 1, length, data.file.get());
        if (data.size < 0) SetStopEndsWaits(false);
        if (got != length && StopRequested()) return 1;
        if (got != length)
            return FailOnFile("File read failure !\n", runOptions.dataPath,
                              std::ferror(data.file.get()) != 0 ? SystemReason(errno) : shortBy(got));
    }
    std::fill(buffer.bytes.get() + length, buffer.bytes.get() + buffer.span, uint8_t{0xFF});
    if (runSerial.Taken() && runSerial.Patch(buffer.bytes.get(), runOptions.start, length) != runSerial.Bytes().size())
        return Fail(SerialOutsideText().c_str());
    AnnotateRecording(programmer, true, runOptions.start, runOptions.length, true,
                      Crc32(buffer.bytes.get(), length));
    programmer.pinMap.ToBusOrder(buffer.bytes.get(), buffer.span);
    return 0;
}

int Verify(FlashProgrammer& programmer, const CommandBuffer& buffer) {
    if (programmer.Flash().VerifyFlash(buffer.bytes.get(), runOptions.start, buffer.span,
                                    buffer.Care()) != 0 ||
        programmer.CableFailed() != 0)
        return Fail("JTAG Flash verify failure !\n");
    return 0;
}

int WriteAndVerify(FlashProgrammer& programmer, const CommandBuffer& buffer) {
    if (programmer.Flash().WriteFlash(buffer.bytes.get(), runOptions.start,
                                         buffer.span) != 0 ||
        programmer.CableFailed() != 0)
        return Fail("JTAG Flash write failure !\n");
    return runOptions.verify ? Verify(programmer, buffer) : 0;
}

// Why R's target cannot be written: a directory, a file that may not be written, or a folder
// that is missing or takes no new file (`openError`: the system's answer to the attempt). Asks
// without changing anything.
std::string OpenReason(const std::string& path, int openError) {
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Directory) return SystemReason(EISDIR);
    if (kind != PathKind::Missing) {
        std::FILE* probe = std::fopen(path.c_str(), "r+b");  // neither creates nor truncates
        if (probe == nullptr) return SystemReason(errno);
        std::fclose(probe);
        return "it cannot be replaced";
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return SystemReason(ENOENT);
    return openError != 0 ? SystemReason(openError) : "it cannot be created";
}

int ReadCommand(FlashProgrammer& programmer) {
    if (programmer.CheckDevice() != 0) return 1;
    SettleRange(256);
    ReplacementFile output;
    errno = 0;
    if (!output.Open(runOptions.dataPath)) {
        const int openError = errno;
        return FailOnFile("File open failure !\n", runOptions.dataPath,
                          OpenReason(runOptions.dataPath, openError));
    }
    CommandBuffer buffer;
    if (!Allocate(programmer, buffer)) return Fail("Memory allocate failure !\n");
    // A cable that lost its board read nothing: the file is left as it was.
    if (programmer.Flash().ReadFlash(buffer.bytes.get(), runOptions.start,
                                        buffer.span) != 0 ||
        programmer.CableFailed() != 0)
        return Fail("JTAG Flash read failure !\n");
    if (runOptions.verify && Verify(programmer, buffer) != 0) return 1;
    programmer.pinMap.FromBusOrder(buffer.bytes.get(), buffer.span);
    // A record file's name asks for records, at the bytes' flash addresses (W puts them back
    // where they were without -s).
    const RecordFormat format = RecordFormatOf(runOptions.dataPath);
    if (format != RecordFormat::Raw) {
        const std::string text = WriteRecordFile(format, buffer.bytes.get(),
                                                 static_cast<size_t>(runOptions.length),
                                                 static_cast<uint32_t>(runOptions.start),
                                                 SRecordAddressBytesOf(runOptions.dataPath));
        if (!output.Commit(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
            return FailOnFile("File write failure !\n", runOptions.dataPath, SystemReason(errno));
        return 0;
    }
    if (!output.Commit(buffer.bytes.get(), static_cast<size_t>(runOptions.length)))
        return FailOnFile("File write failure !\n", runOptions.dataPath, SystemReason(errno));
    return 0;
}

int EraseCommand(FlashProgrammer& programmer) {
    if (programmer.CheckDevice() != 0) return 1;
    SettleRange(256);
    AnnotateRecording(programmer, true, runOptions.start, runOptions.length, false, 0);
    // E is asked to erase: a range in which no block begins would erase nothing.
    if (programmer.Flash().EraseFlash(runOptions.start, runOptions.length, true) != 0 ||
        programmer.CableFailed() != 0)
        return Fail("JTAG Flash erase failure !\n");
    if (runOptions.verify &&
        (programmer.Flash().BlankCheck(runOptions.start, runOptions.length) != 0 ||
         programmer.CableFailed() != 0))
        return Fail("JTAG Flash blank failure !\n");
    return 0;
}

// The start of W, V and A: the device check, then the whole range of the data file in the
// buffer, converted to bus order.
int CheckAndLoad(FlashProgrammer& programmer, CommandBuffer& buffer) {
    if (programmer.CheckDevice() != 0) return 1;
    DataFile data;
    if (OpenDataFile(data) != 0) return 1;
    return LoadData(programmer, data, buffer);
}

bool IsRecordFile() { return RecordFormatOf(runOptions.dataPath) != RecordFormat::Raw; }

int WriteCommand(FlashProgrammer& programmer) {
    if (IsRecordFile()) return RecordWriteCommand(programmer, false);
    CommandBuffer buffer;
    if (CheckAndLoad(programmer, buffer) != 0) return 1;
    return WriteAndVerify(programmer, buffer);
}

int VerifyCommand(FlashProgrammer& programmer) {
    if (IsRecordFile()) return RecordVerifyCommand(programmer);
    CommandBuffer buffer;
    if (CheckAndLoad(programmer, buffer) != 0) return 1;
    return Verify(programmer, buffer);
}

// Erase, then write. The data is read before anything is erased, so a file shorter than the
// length fails without costing the flash's contents.
int AutoCommand(FlashProgrammer& programmer) {
    if (IsRecordFile()) return RecordWriteCommand(programmer, true);
    CommandBuffer buffer;
    if (CheckAndLoad(programmer, buffer) != 0) return 1;
    if (programmer.Flash().EraseFlash(runOptions.start, runOptions.length) != 0 ||
        programmer.CableFailed() != 0)
        return Fail("JTAG Flash erase failure !\n");
    return WriteAndVerify(programmer, buffer);
}

// T: the device check; in debug mode also what the cable shows on the chain, with the FCD
// lines that describe it (unless the check has shown it already).
int TestCommand(FlashProgrammer& programmer) {
    AnnotateRecording(programmer, false, 0, 0, false, 0);
    const int result = programmer.CheckDevice();
    if (runOptions.debugMode && !programmer.chain.detectionShown && programmer.CableFailed() == 0)
        programmer.chain.ShowDetectedChain();
    return result;
}

// Refuses, before the device check, a data file that could only hang or never end: a FIFO or
// socket (its open waits for the other end) for every command, and a device for a record file
// or without -l. Returns 0, or 1 after the failure message.
int CheckDataFileKind() {
    const char command = static_cast<char>(std::toupper(static_cast<unsigned char>(runOptions.command)));
    if (command != 'R' && command != 'W' && command != 'V' && command != 'A') return 0;
    const std::string& path = runOptions.dataPath;
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Pipe) return FailOnFile("File open failure !\n", path, "not a regular file");
    if (kind != PathKind::Other || command == 'R') return 0;
    if (IsRecordFile()) return FailOnFile("File open failure !\n", path, "not a regular file");
    if (runOptions.length == -1)
        return FailOnFile("File too large !\n", path, "not a regular file, so its length must be given with -l");
    return 0;
}

}  // namespace

int RunCommand(FlashProgrammer& programmer) {
    if (RefuseOnRecorder(programmer, runOptions.command) != 0) return 1;
    if (CheckDataFileKind() != 0) return 1;
    switch (runOptions.command) {
        case 'R':
        case 'r':
            return ReadCommand(programmer);
        case 'W':
        case 'w':
            return WriteCommand(programmer);
        case 'E':
        case 'e':
            return EraseCommand(programmer);
        case 'V':
        case 'v':
            return VerifyCommand(programmer);
        case 'T':
        case 't':
            return TestCommand(programmer);
        case 'A':
        case 'a':
            return AutoCommand(programmer);
        case 'I':
        case 'i':
            return IdentifyCommand(programmer);
        default:
            PrintMessage("Unknown command !\n", 0);
            return -1;
    }
}
