#include "sim/SimImageFile.h"

#include <random>

namespace {

// Six characters nobody can guess, for a temporary name.
std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i) suffix += kChars[pick(source)];
    return suffix;
}

// Takes the run's lock on the open image `file` at `path`. Returns 0, or 1 with a reason.
int LockImage(LockedFile& file, const std::string& path, std::string& reason) {
    long holder = 0;
    std::string error;
    switch (file.TryLock(holder, error)) {
    case LockedFile::Lock::Taken:
        return 0;
    case LockedFile::Lock::InUse:
        if (holder > 0)
            reason = "flash image " + path + " is in use by process " + std::to_string(holder) +
                     " (another run or bsrflash-sim)";
        else
            reason = "flash image " + path + " is in use by another run or bsrflash-sim";
        return 1;
    case LockedFile::Lock::Failed:
        break;
    }
    reason = "cannot lock flash image " + path + ": " + error;
    return 1;
}

// A fresh file beside `path` holding `memory`, its name in `name`, open in `file`; with `lock` it
// is locked as well. Returns 0, or 1 with a reason (nothing left behind).
int WriteBeside(const std::string& path, const std::vector<uint8_t>& memory, bool lock, std::string& name,
                LockedFile& file, std::string& reason) {
    std::string error;
    for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
        name = path + ".part" + RandomSuffix();
        bool nameTaken = false;
        if (!file.CreateNew(name, nameTaken, error) && !nameTaken) {
            reason = "cannot write flash image " + name + ": " + error;
            return 1;
        }
    }
    if (!file.IsOpen()) {
        reason = "cannot write flash image " + path + ".part*: no free name";
        return 1;
    }
    bool failed = !file.WriteAll(memory.data(), memory.size(), error);
    if (failed) reason = "cannot write flash image " + name + ": " + error;
    if (!failed && lock && LockImage(file, name, reason) != 0) failed = true;
    if (failed) {
        file.Close();
        RemoveFile(name);
        return 1;
    }
    return 0;
}

}  // namespace

int ReplaceFlashImage(const std::string& path, const std::vector<uint8_t>& memory, LockedFile* held,
                      std::string& reason) {
    std::string name;
    LockedFile fresh;
    if (WriteBeside(path, memory, held != nullptr, name, fresh, reason) != 0) return 1;
    std::string error;
    bool moved = RenameFile(name, path, error);
    if (!moved && held != nullptr) {
        // Windows renames over no open file: the old image's lock goes with it first (the new
        // file is locked already), and is taken again when the rename still fails.
        held->Close();
        moved = RenameFile(name, path, error);
        std::string ignored;
        long holder = 0;
        if (!moved && held->OpenExisting(path, ignored) == LockedFile::Opened::Yes &&
            held->TryLock(holder, ignored) != LockedFile::Lock::Taken)
            held->Close();
    }
    if (!moved) {
        reason = "cannot replace flash image " + path + ": " + error;
        fresh.Close();
        RemoveFile(name);
        return 1;
    }
    if (held != nullptr) *held = std::move(fresh);
    return 0;
}

SimImageFile::~SimImageFile() { Close(); }

int SimImageFile::Open(const std::string& imagePath, size_t imageSize, std::string& reason) {
    Close();
    // A few rounds at most: another process may create or replace the image between the steps.
    for (int attempt = 0; attempt < 20; ++attempt) {
        LockedFile f;
        std::string error;
        const LockedFile::Opened opened = f.OpenExisting(imagePath, error);
        if (opened == LockedFile::Opened::Missing) {
            // Missing: made erased beside it, locked, then linked in under its name unless
            // another run made it meanwhile.
            const std::vector<uint8_t> erased(imageSize, 0xFF);
            std::string name;
            if (WriteBeside(imagePath, erased, true, name, f, reason) != 0) return 1;
            bool nameTaken = false;
            if (LinkFile(name, imagePath, nameTaken, error)) {
                RemoveFile(name);
            } else if (nameTaken) {
                f.Close();
                RemoveFile(name);
                continue;
            } else if (!RenameFile(name, imagePath, error)) {  // no hard links here
                reason = "cannot replace flash image " + imagePath + ": " + error;
                f.Close();
                RemoveFile(name);
                return 1;
            }
            file = std::move(f);
            path = imagePath;
            size = imageSize;
            return 0;
        }
        if (opened == LockedFile::Opened::Failed) {
            reason = "cannot read flash image " + imagePath + ": " + error;
            return 1;
        }
        if (!f.IsRegular()) {
            reason = "cannot read flash image " + imagePath + ": not a regular file";
            return 1;
        }
        if (LockImage(f, imagePath, reason) != 0) return 1;
        // Replaced since it was opened: the lock is on a file nobody will read again.
        if (!f.IsAt(imagePath)) continue;
        const int64_t fileSize = f.Size();
        if (fileSize < 0 || static_cast<uint64_t>(fileSize) != imageSize) {
            reason = "flash image " + imagePath + " holds " + std::to_string(fileSize) + " bytes, the flash " +
                     std::to_string(imageSize);
            return 1;
        }
        file = std::move(f);
        path = imagePath;
        size = imageSize;
        return 0;
    }
    reason = "cannot read flash image " + imagePath + ": it keeps being replaced";
    return 1;
}

int SimImageFile::Load(std::vector<uint8_t>& memory, std::string& reason) {
    if (!file.IsOpen()) {
        reason = "flash image not open";
        return 1;
    }
    memory.assign(size, 0xFF);
    std::string error;
    if (!file.ReadAt(0, memory.data(), size, error)) {
        reason = "cannot read flash image " + path + ": " + (error == "shorter than expected" ? "shorter than the flash" : error);
        return 1;
    }
    return 0;
}

int SimImageFile::Save(const std::vector<uint8_t>& memory, std::string& reason) {
    if (!file.IsOpen()) {
        reason = "flash image not open";
        return 1;
    }
    return ReplaceFlashImage(path, memory, &file, reason);
}

void SimImageFile::Close() { file.Close(); }
