#pragma once
// The file operations whose calls differ between the systems. Every file is opened in binary
// mode, so a byte written is the byte read back on every system.
#include <cstdint>
#include <cstdio>
#include <string>

// Other: a device. Pipe: a FIFO or socket, whose open may wait for the other end.
enum class PathKind { Missing, Regular, Directory, Pipe, Other };

// What stands under `path` (a symbolic link is followed).
PathKind KindOfPath(const std::string& path);

// Opens `path` for reading without waiting for the other end of a FIFO (and never as the
// controlling terminal); null, with errno set,
// when it cannot.
std::FILE* OpenForReading(const std::string& path);

// Whether the open file is a directory.
bool IsDirectory(std::FILE* file);

// Whether the open file is a regular file (not a FIFO, device or directory), whose size tells
// what it holds.
bool IsRegularFile(std::FILE* file);

// Size in bytes of the open file (its position is kept), or -1 when it cannot be told.
int64_t SizeOfOpenFile(std::FILE* file);

// Creates `path` as a new file opened for writing; null when it cannot, with `nameTaken` set
// when something already stands under the name. With `ownerFrom` the new file takes that
// file's owner (where the rights allow) and its permission bits.
std::FILE* CreateNewFile(const std::string& path, const std::string* ownerFrom, bool& nameTaken);

// Writes `bytes` to a new file beside `name` (never an existing file or link) and puts it in
// place of `name`. Returns 0, or 1 when it cannot; nothing is left beside `name` then.
int ReplaceFileWithBytes(const char* name, const std::string& bytes);

// Puts `from` in place of `to`, replacing a file that stands there. False when it cannot.
bool MoveFileOver(const std::string& from, const std::string& to);

// Cuts the open file to `size` bytes.
bool TruncateFile(std::FILE* file, uint64_t size);

// Makes room on the disk for `size` bytes of the open file before any of its bytes change: the
// space is reserved and a shorter file is extended to `size` (its bytes kept, its position
// too). False, with errno set and the file at its old size, when the disk cannot hold them.
bool ReserveFileSpace(std::FILE* file, uint64_t size);

// The number the system knows this process by.
long CurrentProcessId();
