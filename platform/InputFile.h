#pragma once
// The checks an input file passes before it is read: a FIFO or a device may never end (or end
// only after filling the memory), and a file far larger than any real one of its kind is a
// wrong name, not input.
#include <cstdint>
#include <string>

// Why `path` cannot be read as an input file of at most `maxBytes` bytes: "not a regular file"
// or "larger than <maxBytes> bytes". Empty when it can, and when nothing readable stands under
// the name (a missing file, a directory: the caller's own open names those).
std::string InputFileProblem(const std::string& path, uint64_t maxBytes);
