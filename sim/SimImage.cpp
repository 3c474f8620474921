/*
 * Loads and saves a whole flash image by path, holding its lock only while loading.
 */
#include "sim/SimImage.h"

#include "sim/SimImageFile.h"

int LoadFlashImage(const std::string& path, size_t size, std::vector<uint8_t>& memory, std::string& reason) {
    SimImageFile image;
    if (image.Open(path, size, reason) != 0) return 1;
    return image.Load(memory, reason);
}

int SaveFlashImage(const std::string& path, const std::vector<uint8_t>& memory, std::string& reason) {
    // Null says no lock is held, so the new file gets none.
    return ReplaceFlashImage(path, memory, nullptr, reason);
}
