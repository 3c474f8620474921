#pragma once
// Runs the command chosen on the command line against the set-up programmer. Returns 0 on
// success, 1 for a failed command, -1 for an unknown command letter; T returns the device
// check's own result.
#include <cstdint>
#include <cstdio>

int RunCommand();

// Size in bytes of an open file; the file position is left where it was. Returns -1 when the
// size cannot be had. Sizes of 2 GiB and more are returned as they are: the caller refuses
// them, as the byte counts of a command are 32-bit signed.
int64_t GetFileSize(std::FILE* file);
