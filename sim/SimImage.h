#pragma once
// The flash contents between runs: a raw image file of exactly the chip's size.
#include <cstdint>
#include <string>
#include <vector>

// Reads the image at `path` into `memory` (`size` bytes). A missing file is created erased (all
// 0xFF). A file of another size is refused, so that nothing is silently cut or padded; so is an
// image another run holds (see SimImageFile). Returns 0, or 1 with a reason.
int LoadFlashImage(const std::string& path, size_t size, std::vector<uint8_t>& memory, std::string& reason);

// Writes `memory` to `path` atomically: into a fresh file beside it (created exclusively under
// a name nobody can predict), then renamed over it. Returns 0, or 1 with a reason (the old image
// is then left as it was).
int SaveFlashImage(const std::string& path, const std::vector<uint8_t>& memory, std::string& reason);
