/*
 * Writes through a temporary file that Commit renames over the target, with Discard as the shared
 * clean-up for reopening, failure and destruction.
 */
#include "platform/StagedFile.h"

#include <cerrno>

#include "platform/Files.h"

bool StagedFile::Open(const std::string& name) {
    Discard();
    target = name;
    file.reset(CreateFileBeside(name, temp));
    if (file != nullptr) unfinished.Remember(temp);
    return file != nullptr;
}

bool StagedFile::Write(const char* data, size_t size) {
    if (file == nullptr) {
        errno = EBADF;
        return false;
    }
    return size == 0 || std::fwrite(data, 1, size, file.get()) == size;
}

bool StagedFile::Commit() {
    if (file == nullptr) {
        errno = EBADF;
        return false;
    }
    // Closing flushes buffered bytes, so its result counts before the rename; release() keeps
    // Discard from closing the handle again.
    const bool closed = std::fclose(file.release()) == 0;
    if (!closed || !MoveFileOver(temp, target)) {
        // The clean-up may overwrite errno.
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    unfinished.Forget();
    temp.clear();
    return true;
}

void StagedFile::Discard() {
    file.reset();
    if (!temp.empty()) std::remove(temp.c_str());
    unfinished.Forget();
    temp.clear();
}
