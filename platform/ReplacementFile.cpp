#include "platform/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

bool ReplacementFile::Open(const std::string& name) {
    target = name;
    mode_t mode = 0666;
    struct stat info {};
    const bool exists = stat(name.c_str(), &info) == 0;
    existed = exists && S_ISREG(info.st_mode);
    if (exists) {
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
            break;
        }
        path = std::move(candidate);
        if (existed) {
            // The replacement keeps the file's owner where the rights allow (a run under
            // sudo), then its mode.
            [[maybe_unused]] const int owned = fchown(fd, info.st_uid, info.st_gid);
            fchmod(fd, mode);
        }
        return Adopt(fd);
    }
    // No file fits beside the target (a name near the length limit, a folder closed to new
    // files): an existing target is written in place once the read succeeded, a new one is
    // made under its own name and removed again when the read fails.
    if (existed) {
        inPlace = true;
        return true;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    path = target;
    return Adopt(fd);
}

bool ReplacementFile::Commit(const uint8_t* data, size_t size) {
    if (inPlace) return WriteInPlace(data, size);
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) return false;
    if (path.empty()) return true;  // written in place
    if (std::rename(path.c_str(), target.c_str()) != 0) {
        // A folder that takes new files but keeps others' files in place (sticky, as /tmp):
        // an existing target that may be written is written in place.
        Discard();
        return existed && WriteInPlace(data, size);
    }
    path.clear();
    return true;
}

void ReplacementFile::Discard() {
    file.reset();
    if (!path.empty()) std::remove(path.c_str());
    path.clear();
}

bool ReplacementFile::Adopt(int fd) {
    file.reset(fdopen(fd, "wb"));
    if (file != nullptr) return true;
    ::close(fd);
    Discard();
    return false;
}

bool ReplacementFile::WriteInPlace(const uint8_t* data, size_t size) {
    File out(std::fopen(target.c_str(), "r+b"));
    if (out == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out.get()) == size;
    if (!written || std::fflush(out.get()) != 0) return false;
    if (ftruncate(fileno(out.get()), static_cast<off_t>(size)) != 0) return false;
    return std::fclose(out.release()) == 0;
}
