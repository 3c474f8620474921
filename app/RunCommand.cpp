#include "app/RunCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/PrintMessage.h"
#include "app/PrintRange.h"
#include "app/RunOptions.h"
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
// device, a pipe) is written in place, as nothing beside it may be created or renamed.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { Discard(); }

    // Fails where opening the target for writing would fail: an existing target must be
    // writable and not a directory, and its folder must take a new file.
    bool Open(const std::string& name) {
        target = name;
        mode_t mode = 0666;
        struct stat info {};
        if (stat(name.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode)) return false;
            if (!S_ISREG(info.st_mode)) {
                file.reset(std::fopen(name.c_str(), "wb"));
                return file != nullptr;
            }
            File probe(std::fopen(name.c_str(), "r+b"));  // neither creates nor truncates
            if (probe == nullptr) return false;
            mode = info.st_mode & 07777;
            // Replace the file a symbolic link names, not the link.
            std::error_code error;
            const std::filesystem::path resolved = std::filesystem::canonical(name, error);
            if (error) return false;
            target = resolved.string();
        }
        static unsigned serial = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = target + ".tmp" + std::to_string(getpid()) + "." +
                                    std::to_string(serial++);
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return false;
            }
            path = std::move(candidate);
            if (mode != 0666) fchmod(fd, mode);  // the replacement keeps the file's mode
            file.reset(fdopen(fd, "wb"));
            if (file == nullptr) {
                ::close(fd);
                Discard();
                return false;
            }
            return true;
        }
        return false;
    }

    // Writes all bytes, closes the file and puts it in place of the target. False on any
    // shortfall.
    bool Commit(const uint8_t* data, size_t size) {
        if (file == nullptr) return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
        const bool closed = std::fclose(file.release()) == 0;
        if (!written || !closed) return false;
        if (path.empty()) return true;  // written in place
        if (std::rename(path.c_str(), target.c_str()) != 0) return false;
        path.clear();
        return true;
    }

    void Discard() {
        file.reset();
        if (!path.empty()) std::remove(path.c_str());
        path.clear();
    }

private:
    File file;
    std::string path;
    std::string target;
};

// The command's buffer of `length` bytes; false for a length that cannot be allocated.
bool Allocate(std::vector<uint8_t>& buffer, int32_t length) {
    if (length < 0) return false;
    try {
        buffer.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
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
    if (file == nullptr) return Fail("File open failure !\n");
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
int LoadData(std::FILE* file, std::vector<uint8_t>& buffer) {
    if (!Allocate(buffer, runOptions.length)) return Fail("Memory allocate failure !\n");
    if (!buffer.empty() && std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size())
        return Fail("File read failure !\n");
    flashProgrammer.pinMap.ToBusOrder(buffer.data(), runOptions.length);
    return 0;
}

int WriteAndVerify(const std::vector<uint8_t>& buffer) {
    if (flashProgrammer.WriteFlash(buffer.data(), runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash write failure !\n");
    if (runOptions.verify &&
        (flashProgrammer.VerifyFlash(buffer.data(), runOptions.start, runOptions.length) != 0 ||
         flashProgrammer.CableFailed() != 0))
        return Fail("JTAG Flash verify failure !\n");
    return 0;
}

int ReadCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    SettleRange(256);
    ReplacementFile output;
    if (!output.Open(runOptions.dataPath)) return Fail("File open failure !\n");
    std::vector<uint8_t> buffer;
    if (!Allocate(buffer, runOptions.length)) return Fail("Memory allocate failure !\n");
    // A cable that lost its board read nothing: the file is left as it was.
    if (flashProgrammer.ReadFlash(buffer.data(), runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash read failure !\n");
    if (runOptions.verify &&
        (flashProgrammer.VerifyFlash(buffer.data(), runOptions.start, runOptions.length) != 0 ||
         flashProgrammer.CableFailed() != 0))
        return Fail("JTAG Flash verify failure !\n");
    flashProgrammer.pinMap.FromBusOrder(buffer.data(), runOptions.length);
    if (!output.Commit(buffer.data(), buffer.size())) return Fail("File write failure !\n");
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

int WriteCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    File file;
    if (OpenDataFile(file) != 0) return 1;
    std::vector<uint8_t> buffer;
    if (LoadData(file.get(), buffer) != 0) return 1;
    return WriteAndVerify(buffer);
}

int VerifyCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    File file;
    if (OpenDataFile(file) != 0) return 1;
    std::vector<uint8_t> buffer;
    if (LoadData(file.get(), buffer) != 0) return 1;
    if (flashProgrammer.VerifyFlash(buffer.data(), runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash verify failure !\n");
    return 0;
}

// Erase, then write. The data is read before anything is erased, so a file shorter than the
// length fails without costing the flash's contents.
int AutoCommand() {
    if (flashProgrammer.CheckDevice() != 0) return 1;
    File file;
    if (OpenDataFile(file) != 0) return 1;
    std::vector<uint8_t> buffer;
    if (LoadData(file.get(), buffer) != 0) return 1;
    if (flashProgrammer.EraseFlash(runOptions.start, runOptions.length) != 0 ||
        flashProgrammer.CableFailed() != 0)
        return Fail("JTAG Flash erase failure !\n");
    return WriteAndVerify(buffer);
}

}  // namespace

int64_t GetFileSize(std::FILE* file) {
    const off_t position = ftello(file);
    if (position < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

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
