#pragma once
// Size in bytes of an open file; the file position is left where it was. Returns -1 when the
// size cannot be had. Sizes of 2 GiB and more are returned as they are: the caller refuses
// them, as the byte counts of a command are 32-bit signed.
#include <cstdint>
#include <cstdio>

int64_t GetFileSize(std::FILE* file);
