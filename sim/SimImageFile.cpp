#include "sim/SimImageFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Six characters nobody can guess, for a temporary name.
std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kChars[pick(source)];
    return suffix;
}

// Takes the run's lock on the open image `fd`: an exclusive flock, then a read record lock that
// only serves to name this process to a refused one. Returns 0, or 1 with a reason.
int LockImage(int fd, const std::string& path, std::string& reason) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            reason = "cannot lock flash image " + path + ": " + SystemReason(error);
            return 1;
        }
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK && holder.l_pid > 0)
            reason = "flash image " + path + " is in use by process " + std::to_string(holder.l_pid) +
                     " (another run or bsrflash-sim)";
        else
            reason = "flash image " + path + " is in use by another run or bsrflash-sim";
        return 1;
    }
    struct flock marker {};
    marker.l_type = F_RDLCK;
    marker.l_whence = SEEK_SET;
    [[maybe_unused]] const int marked = fcntl(fd, F_SETLK, &marker);  // only a courtesy
    return 0;
}

// Writes all of `memory` to `fd`; 0, or the error number.
int WriteAll(int fd, const std::vector<uint8_t>& memory) {
    size_t done = 0;
    while (done < memory.size()) {
        const ssize_t n = write(fd, memory.data() + done, memory.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A fresh file beside `path` holding `memory`, its name in `name`, open in `fd`; with `lock` it
// is locked as well. Returns 0, or 1 with a reason (nothing left behind).
int WriteBeside(const std::string& path, const std::vector<uint8_t>& memory, bool lock, std::string& name,
                int& fd, std::string& reason) {
    fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = path + ".part" + RandomSuffix();
        // O_EXCL with O_CREAT also refuses a link planted under the name.
        fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            reason = "cannot write flash image " + name + ": " + SystemReason(errno);
            return 1;
        }
    }
    if (fd < 0) {
        reason = "cannot write flash image " + path + ".part*: no free name";
        return 1;
    }
    int error = WriteAll(fd, memory);
    if (error == 0 && lock && LockImage(fd, name, reason) != 0) error = -1;
    if (error != 0) {
        if (error > 0) reason = "cannot write flash image " + name + ": " + SystemReason(error);
        close(fd);
        fd = -1;
        unlink(name.c_str());
        return 1;
    }
    return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int ReplaceFlashImage(const std::string& path, const std::vector<uint8_t>& memory, int* keepFd,
                      std::string& reason) {
    std::string name;
    int fd = -1;
    if (WriteBeside(path, memory, keepFd != nullptr, name, fd, reason) != 0) return 1;
    if (rename(name.c_str(), path.c_str()) != 0) {
        reason = "cannot replace flash image " + path + ": " + SystemReason(errno);
        close(fd);
        unlink(name.c_str());
        return 1;
    }
    if (keepFd != nullptr)
        *keepFd = fd;
    else if (close(fd) != 0) {
        reason = "cannot write flash image " + path + ": " + SystemReason(errno);
        return 1;
    }
    return 0;
}

SimImageFile::~SimImageFile() { Close(); }

int SimImageFile::Open(const std::string& imagePath, size_t imageSize, std::string& reason) {
    Close();
    // A few rounds at most: another process may create or replace the image between the steps.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Non-blocking, so that a FIFO in the image's place cannot hold the open.
        int f = open(imagePath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (f < 0 && (errno == EACCES || errno == EROFS))
            f = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (f < 0 && errno == ENOENT) {
            // Missing: made erased beside it, locked, then linked in under its name unless
            // another run made it meanwhile.
            const std::vector<uint8_t> erased(imageSize, 0xFF);
            std::string name;
            if (WriteBeside(imagePath, erased, true, name, f, reason) != 0) return 1;
            const int linked = link(name.c_str(), imagePath.c_str()) == 0 ? 0 : errno;
            if (linked == EEXIST) {
                close(f);
                unlink(name.c_str());
                continue;
            }
            if (linked == 0) {
                unlink(name.c_str());
            } else if (rename(name.c_str(), imagePath.c_str()) != 0) {  // no hard links here
                reason = "cannot replace flash image " + imagePath + ": " + SystemReason(errno);
                close(f);
                unlink(name.c_str());
                return 1;
            }
            fd = f;
            path = imagePath;
            size = imageSize;
            return 0;
        }
        if (f < 0) {
            reason = "cannot read flash image " + imagePath + ": " + SystemReason(errno);
            return 1;
        }
        struct stat info {};
        if (fstat(f, &info) != 0 || !S_ISREG(info.st_mode)) {
            reason = "cannot read flash image " + imagePath + ": not a regular file";
            close(f);
            return 1;
        }
        fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK);
        if (LockImage(f, imagePath, reason) != 0) {
            close(f);
            return 1;
        }
        // Replaced since it was opened: the lock is on a file nobody will read again.
        struct stat now {};
        if (stat(imagePath.c_str(), &now) != 0 || !SameFile(now, info)) {
            close(f);
            continue;
        }
        if (static_cast<uintmax_t>(info.st_size) != imageSize) {
            reason = "flash image " + imagePath + " holds " + std::to_string(info.st_size) +
                     " bytes, the flash " + std::to_string(imageSize);
            close(f);
            return 1;
        }
        fd = f;
        path = imagePath;
        size = imageSize;
        return 0;
    }
    reason = "cannot read flash image " + imagePath + ": it keeps being replaced";
    return 1;
}

int SimImageFile::Load(std::vector<uint8_t>& memory, std::string& reason) {
    if (fd < 0) {
        reason = "flash image not open";
        return 1;
    }
    memory.assign(size, 0xFF);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, memory.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = "cannot read flash image " + path + (n < 0 ? ": " + SystemReason(errno) : ": shorter than the flash");
            return 1;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int SimImageFile::Save(const std::vector<uint8_t>& memory, std::string& reason) {
    if (fd < 0) {
        reason = "flash image not open";
        return 1;
    }
    int newFd = -1;
    if (ReplaceFlashImage(path, memory, &newFd, reason) != 0) return 1;
    close(fd);  // the old file's lock goes with it; the new one is locked already
    fd = newFd;
    return 0;
}

void SimImageFile::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}
