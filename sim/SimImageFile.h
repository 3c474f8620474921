#pragma once
// The flash image held for a run: the file stays open and locked from Open to Close, so that a
// second run or server on the same image fails at once instead of overwriting what the first
// one saves. The lock is the system's advisory one (see LockedFile), which names the holder to
// the refused process where the system can tell it. Saving writes a new file beside the image (created exclusively under a name
// nobody can predict, no link followed), locks it and renames it over the image, so the lock
// moves with the contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/LockedFile.h"

class SimImageFile {
public:
    SimImageFile() = default;
    ~SimImageFile();
    SimImageFile(const SimImageFile&) = delete;
    SimImageFile& operator=(const SimImageFile&) = delete;

    // Opens and locks the image at `path` for a flash of `size` bytes; a missing image is created
    // erased (all 0xFF). Fails at once, with a reason naming the image (and the holder's process
    // when it can be learnt), when another run holds it; also when it is no regular file or has
    // another size. Returns 0, or 1 with a reason.
    int Open(const std::string& path, size_t size, std::string& reason);
    bool IsOpen() const { return file.IsOpen(); }
    const std::string& Path() const { return path; }

    // The image's contents (`size` bytes). Returns 0, or 1 with a reason.
    int Load(std::vector<uint8_t>& memory, std::string& reason);
    // Replaces the image with `memory` (see above). On failure the old image stays as it was,
    // still locked. Returns 0, or 1 with a reason.
    int Save(const std::vector<uint8_t>& memory, std::string& reason);
    // Gives the lock back. Safe to call more than once.
    void Close();

private:
    std::string path;
    size_t size = 0;
    LockedFile file;
};

// Writes `memory` to a fresh file beside `path` (exclusive, unpredictable name, no link
// followed) and renames it over `path`. With `held`, the new file is locked before the rename,
// `held` (the old image, locked) is closed just before it and takes the new file after; otherwise
// the new file is closed. Returns 0, or 1 with a reason (no file left behind; `held` then still
// holds the old image where it can).
int ReplaceFlashImage(const std::string& path, const std::vector<uint8_t>& memory, LockedFile* held,
                      std::string& reason);
