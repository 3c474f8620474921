#include "platform/Files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

PathKind KindOfPath(const std::string& path) {
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) != 0) return PathKind::Missing;
    if ((info.st_mode & _S_IFMT) == _S_IFREG) return PathKind::Regular;
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return PathKind::Directory;
    if ((info.st_mode & _S_IFMT) == _S_IFIFO) return PathKind::Pipe;
    return PathKind::Other;
}

std::FILE* OpenForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool IsDirectory(std::FILE* file) {
    struct _stat64 info {};
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

bool IsRegularFile(std::FILE* file) {
    struct _stat64 info {};
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

int64_t SizeOfOpenFile(std::FILE* file) {
    const __int64 position = _ftelli64(file);
    if (position < 0) return -1;
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const __int64 size = _ftelli64(file);
    // The caller's position is put back before the size is judged, so a failed size query still
    // leaves the stream where it was.
    if (_fseeki64(file, position, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

namespace {

// The C library's errno for a failed CreateFile, as _open would have set it.
int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY: return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
        default: return EINVAL;
    }
}

}  // namespace

std::FILE* CreateNewFile(const std::string& path, const std::string* ownerFrom, bool& nameTaken) {
    // A Windows file has no owner or mode bits to take over: the folder's rights apply.
    (void)ownerFrom;
    nameTaken = false;
    // Shared for deletion too, so that a program ended at once can remove the file while it is
    // open (it goes when the handle closes).
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        nameTaken = errno == EEXIST;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        std::remove(path.c_str());
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file != nullptr) return file;
    _close(fd);
    std::remove(path.c_str());
    return nullptr;
}

std::FILE* CreateFileBeside(const std::string& name, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = name + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        bool nameTaken = false;
        std::FILE* file = CreateNewFile(temp, nullptr, nameTaken);
        if (file != nullptr) return file;
        if (!nameTaken) break;
    }
    temp.clear();
    return nullptr;
}

int ReplaceFileWithBytes(const char* name, const std::string& bytes) {
    std::string temp;
    std::FILE* file = CreateFileBeside(name, temp);
    if (file == nullptr) return 1;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written || !MoveFileOver(temp, name)) {
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool TruncateFile(std::FILE* file, uint64_t size) {
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0;
}

bool ReserveFileSpace(std::FILE* file, uint64_t size) {
    if (size == 0) return true;
    // Bytes still in the stream's buffer are not in the file length, so they are written out
    // before it is measured.
    if (std::fflush(file) != 0) return false;
    const int fd = _fileno(file);
    const __int64 before = _filelengthi64(fd);
    if (before < 0) return false;
    if (static_cast<uint64_t>(before) >= size) return true;
    // Extending the file allocates its clusters (the position stays where it was).
    const errno_t result = _chsize_s(fd, static_cast<__int64>(size));
    if (result == 0) return true;
    _chsize_s(fd, before);
    // Set after the rollback, which can itself change errno, so the caller sees why the extension
    // failed.
    errno = result;
    return false;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }
