/*
 * Keeps one Win32 handle as an integer for opening, locking, reading and writing a file.
 * OpenExisting and CreateNew close the handle held before and store a new one only on success, so
 * after a failure handle is kNone. TryLock, WriteAll and ReadAt expect an open handle, while
 * IsRegular, Size and IsAt also answer without one. WriteAll goes on from the file position, and
 * ReadAt names its own offset.
 */
#include "platform/LockedFile.h"

#include <windows.h>

#include <algorithm>

namespace {
HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's text for an error number, on one line.
std::string Text(DWORD error) {
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    // System messages end in a period and a line break; both are cut so that the text can stand
    // inside a longer message.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ' ||
                          text[length - 1] == '.'))
        text[--length] = '\0';
    // When the system has no text, the number itself is reported.
    return length > 0 ? std::string(text, length) : "error " + std::to_string(error);
}

// Others may open the file (and be refused by the lock); the file may be renamed while open, so
// that a fresh file can be put in place of the one it replaces.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}  // namespace

LockedFile::Opened LockedFile::OpenExisting(const std::string& path, std::string& error) {
    Close();
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A read-only file refuses write access, so a second try asks for reading only. LockFileEx
    // accepts such a handle; WriteFile does not.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        h = CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        error = Text(code);
        // A missing directory counts as a missing file too.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Opened::Missing : Opened::Failed;
    }
    handle = reinterpret_cast<intptr_t>(h);
    return Opened::Yes;
}

bool LockedFile::CreateNew(const std::string& path, bool& nameTaken, std::string& error) {
    Close();
    // CREATE_NEW fails on anything under the name, a link included.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        nameTaken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = Text(code);
        return false;
    }
    nameTaken = false;
    handle = reinterpret_cast<intptr_t>(h);
    return true;
}

LockedFile::Lock LockedFile::TryLock(long& holder, std::string& error) {
    holder = 0;  // Windows does not tell who holds a lock
    OVERLAPPED at{};
    // The start in at is zero and both length halves are MAXDWORD, so the lock covers the file at
    // whatever size it grows to. Unlike flock, it also blocks reads and writes through other
    // handles.
    if (LockFileEx(Handle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &at))
        return Lock::Taken;
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Lock::InUse;
    error = Text(code);
    return Lock::Failed;
}

bool LockedFile::IsRegular() const {
    BY_HANDLE_FILE_INFORMATION info{};
    // FILE_TYPE_DISK rules out pipes and consoles, and the attribute test rules out directories.
    return handle != kNone && GetFileType(Handle(handle)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(Handle(handle), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t LockedFile::Size() const {
    LARGE_INTEGER size{};
    if (handle == kNone || !GetFileSizeEx(Handle(handle), &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

bool LockedFile::IsAt(const std::string& path) const {
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION there{};
    if (handle == kNone || !GetFileInformationByHandle(Handle(handle), &mine)) return false;
    // Access 0 is enough to query the file's identity, so neither read nor write access is
    // requested.
    HANDLE other = CreateFileA(path.c_str(), 0, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(other, &there);
    CloseHandle(other);
    // The volume serial and the two halves of the file index together identify a file, whatever
    // name it was reached by.
    return known && mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == there.nFileIndexHigh && mine.nFileIndexLow == there.nFileIndexLow;
}

bool LockedFile::WriteAll(const uint8_t* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
        // WriteFile counts in 32 bits, so the data is cut into pieces of at most 1 GiB: 2.5 GiB
        // goes out as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(Handle(handle), bytes + done, chunk, &written, nullptr) || written == 0) {
            error = Text(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

bool LockedFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const uint64_t position = offset + done;
        // OVERLAPPED takes the 64-bit position in two halves: 0x100000010 gives Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(Handle(handle), bytes + done, chunk, &read, &at)) {
            const DWORD code = GetLastError();
            // A read that starts at the end of the file can fail with this code; the zero count
            // below covers an end reported as success.
            error = code == ERROR_HANDLE_EOF ? "shorter than expected" : Text(code);
            return false;
        }
        if (read == 0) {
            error = "shorter than expected";
            return false;
        }
        done += read;
    }
    return true;
}

void LockedFile::Close() {
    if (handle != kNone) CloseHandle(Handle(handle));
    handle = kNone;
}

bool LinkFile(const std::string& from, const std::string& to, bool& nameTaken, std::string& error) {
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) {
        nameTaken = false;
        return true;
    }
    const DWORD code = GetLastError();
    nameTaken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
    error = Text(code);
    return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy and
    // delete.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    error = Text(GetLastError());
    return false;
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }
