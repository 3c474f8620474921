/*
 * Keeps one descriptor for a file that is opened or created, locked, then read and written through
 * it. OpenExisting and CreateNew first drop the descriptor held before, and the other members work
 * on the one stored in handle. TryLock takes the lock proper with flock and adds a record lock
 * that publishes the holder's process id. The free functions at the end act on names alone.
 */
#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int Fd(intptr_t handle) { return static_cast<int>(handle); }
std::string Text(int error) { return std::strerror(error); }
}  // namespace

LockedFile::Opened LockedFile::OpenExisting(const std::string& path, std::string& error) {
    Close();
    // Non-blocking, so that a FIFO in the file's place cannot hold the open.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    // A file that may not be written is still opened for reading; WriteAll on such a descriptor
    // fails.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Text(errno);
        return errno == ENOENT ? Opened::Missing : Opened::Failed;
    }
    // The flag was needed for the open alone; later reads and writes wait as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    handle = fd;
    return Opened::Yes;
}

bool LockedFile::CreateNew(const std::string& path, bool& nameTaken, std::string& error) {
    Close();
    // O_EXCL with O_CREAT also refuses a link planted under the name.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        error = Text(errno);
        return false;
    }
    handle = fd;
    return true;
}

LockedFile::Lock LockedFile::TryLock(long& holder, std::string& error) {
    holder = 0;
    const int fd = Fd(handle);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            error = Text(errno);
            return Lock::Failed;
        }
        // The holder also keeps a read record lock, which only serves to tell who it is.
        struct flock probe {};
        // A read probe would not conflict with the holder's read lock, so the query asks as a
        // writer.
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        if (fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) holder = probe.l_pid;
        return Lock::InUse;
    }
    struct flock marker {};
    // A read lock needs only read access, so a descriptor from the read-only fallback can take it
    // too. The zero length covers the file to its end, however far it grows.
    marker.l_type = F_RDLCK;
    marker.l_whence = SEEK_SET;
    [[maybe_unused]] const int marked = fcntl(fd, F_SETLK, &marker);  // only a courtesy
    return Lock::Taken;
}

bool LockedFile::IsRegular() const {
    struct stat info {};
    return handle != kNone && fstat(Fd(handle), &info) == 0 && S_ISREG(info.st_mode);
}

int64_t LockedFile::Size() const {
    struct stat info {};
    if (handle == kNone || fstat(Fd(handle), &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool LockedFile::IsAt(const std::string& path) const {
    struct stat mine {};
    struct stat there {};
    // Device and inode together identify a file, so this turns false once another file is renamed
    // over path.
    return handle != kNone && fstat(Fd(handle), &mine) == 0 && stat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool LockedFile::WriteAll(const uint8_t* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(Fd(handle), bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as a full disk.
            error = Text(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool LockedFile::ReadAt(uint64_t offset, uint8_t* bytes, size_t count, std::string& error) {
    size_t done = 0;
    while (done < count) {
        // pread leaves the file position alone, which WriteAll relies on. For 100 bytes at offset
        // 50, a first result of 40 makes the next call ask for 60 bytes at 90.
        const ssize_t n = pread(Fd(handle), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? Text(errno) : "shorter than expected";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void LockedFile::Close() {
    if (handle != kNone) close(Fd(handle));
    handle = kNone;
}

bool LinkFile(const std::string& from, const std::string& to, bool& nameTaken, std::string& error) {
    nameTaken = false;
    // link refuses an existing target, whereas the rename in RenameFile replaces it.
    if (link(from.c_str(), to.c_str()) == 0) return true;
    nameTaken = errno == EEXIST;
    error = Text(errno);
    return false;
}

bool RenameFile(const std::string& from, const std::string& to, std::string& error) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    error = Text(errno);
    return false;
}

void RemoveFile(const std::string& path) { unlink(path.c_str()); }
