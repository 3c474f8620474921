#pragma once
// An open file that a run can hold locked against other processes: an exclusive advisory lock
// (flock on POSIX systems, LockFileEx on Windows) taken without waiting, with the holder's
// process named where the system can tell it. Also the calls that put a fresh file in place of
// another one without ever following a link planted under the fresh name. Reasons are the
// system's text for the error.
#include <cstddef>
#include <cstdint>
#include <string>

class LockedFile {
public:
    LockedFile() = default;
    ~LockedFile() { Close(); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    LockedFile(LockedFile&& other) noexcept : handle(other.handle) { other.handle = kNone; }
    LockedFile& operator=(LockedFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle = other.handle;
            other.handle = kNone;
        }
        return *this;
    }

    enum class Opened { Yes, Missing, Failed };
    // Opens the existing file `path` for reading and writing (for reading only where it may not
    // be written), never waiting for a writer as a FIFO would.
    Opened OpenExisting(const std::string& path, std::string& error);
    // Creates `path` as a new file for reading and writing: refused when anything stands under
    // the name (`nameTaken` then), a link included.
    bool CreateNew(const std::string& path, bool& nameTaken, std::string& error);

    enum class Lock { Taken, InUse, Failed };
    // Takes the exclusive lock without waiting. InUse when another process (or another open of
    // the file) holds it; `holder` is then its process id, or 0 when the system cannot tell.
    Lock TryLock(long& holder, std::string& error);

    bool IsOpen() const { return handle != kNone; }
    // Whether it is a regular file (not a FIFO, device or directory).
    bool IsRegular() const;
    // Its size in bytes, or -1.
    int64_t Size() const;
    // Whether `path` still names this file (it was not replaced since it was opened).
    bool IsAt(const std::string& path) const;
    // Writes all of `bytes` at the current position.
    bool WriteAll(const uint8_t* bytes, size_t count, std::string& error);
    // Reads `count` bytes from `offset`; a file that ends before gives "shorter than expected".
    bool ReadAt(uint64_t offset, uint8_t* bytes, size_t count, std::string& error);
    // Closes the file (the lock goes with it). Safe to call more than once.
    void Close();

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle = kNone;  // a descriptor, or a Windows HANDLE
};

// Gives the file `from` the second name `to` as well; false with `nameTaken` when `to` exists,
// false alone where the file system has no hard links (or refuses one).
bool LinkFile(const std::string& from, const std::string& to, bool& nameTaken, std::string& error);
// Puts `from` in place of `to` (replacing what stands there). False with the system's reason.
bool RenameFile(const std::string& from, const std::string& to, std::string& error);
// Removes the file `path`, quietly.
void RemoveFile(const std::string& path);
