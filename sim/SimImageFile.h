#pragma once
// The flash image held for a run: the file stays open and locked from Open to Close, so that a
// second run or server on the same image fails at once instead of overwriting what the first
// one saves. The lock is advisory (flock) plus a read record lock that lets the refused process
// name the holder. Saving writes a new file beside the image (created exclusively under a name
// nobody can predict, no link followed), locks it and renames it over the image, so the lock
// moves with the contents.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
    bool IsOpen() const { return fd >= 0; }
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
    int fd = -1;
};

// Writes `memory` to a fresh file beside `path` (exclusive, unpredictable name, no link
// followed) and renames it over `path`. With `keepFd`, the new file is locked before the rename
// and its descriptor handed over; otherwise it is closed. Returns 0, or 1 with a reason (no file
// left behind).
int ReplaceFlashImage(const std::string& path, const std::vector<uint8_t>& memory, int* keepFd,
                      std::string& reason);
