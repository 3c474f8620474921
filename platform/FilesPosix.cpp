#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return PathKind::Missing;
    if (S_ISREG(info.st_mode)) return PathKind::Regular;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return PathKind::Pipe;
    return PathKind::Other;
}

std::FILE* OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Reads wait for data again.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool IsDirectory(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t SizeOfOpenFile(std::FILE* file) {
    const off_t position = ftello(file);
    if (position < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    // A position that cannot be restored makes the whole call fail, even though the size is known.
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

std::FILE* CreateNewFile(const std::string& path, const std::string* ownerFrom, bool& nameTaken) {
    nameTaken = false;
    // O_EXCL makes the existence test and the creation one step; it refuses a symbolic link too,
    // even a dangling one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        nameTaken = errno == EEXIST;
        return nullptr;
    }
    struct stat info {};
    if (ownerFrom != nullptr && stat(ownerFrom->c_str(), &info) == 0) {
        // The owner first (a run under sudo keeps the user's file theirs), then the mode.
        [[maybe_unused]] const int owned = fchown(fd, info.st_uid, info.st_gid);
        // Changing the owner can clear the set-user-ID and set-group-ID bits, so a mode set
        // earlier could be lost.
        fchmod(fd, info.st_mode & 07777);
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file != nullptr) return file;
    ::close(fd);
    // A failed fdopen does not take over the descriptor, so the descriptor and the empty file are
    // both cleaned up here.
    std::remove(path.c_str());
    return nullptr;
}

int ReplaceFileWithBytes(const char* name, const std::string& bytes) {
    // Placed in the same directory, so that the rename stays within one directory and replaces the
    // name in one step.
    std::string temp = std::string(name) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());  // O_EXCL: never an existing file or link
    if (fd < 0) return 1;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes; the loop goes on from there, and a stop leaves
        // done short.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == bytes.size();
    ::fchmod(fd, 0644);
    // The close comes first so that it runs even after a failed write; the rename is reached only
    // when both went well.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), name) != 0) {
        ::unlink(temp.c_str());
        return 1;
    }
    return 0;
}

bool MoveFileOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool TruncateFile(std::FILE* file, uint64_t size) {
    return ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

bool ReserveFileSpace(std::FILE* file, uint64_t size) {
    // posix_fallocate refuses a length of 0, and there is nothing to reserve.
    if (size == 0) return true;
    // Buffered bytes must reach the file before its old size is taken.
    if (std::fflush(file) != 0) return false;
    const int fd = fileno(file);
    struct stat before {};
    if (fstat(fd, &before) != 0) return false;
    const int result = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (result == 0) return true;
    // A failed reservation may have extended the file part of the way.
    struct stat after {};
    if (fstat(fd, &after) == 0 && after.st_size != before.st_size) {
        [[maybe_unused]] const int cut = ftruncate(fd, before.st_size);
    }
    // posix_fallocate returns its error instead of setting errno, and it is stored last because
    // the calls above may change errno.
    errno = result;
    return false;
}

long CurrentProcessId() { return static_cast<long>(::getpid()); }
