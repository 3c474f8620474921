#pragma once
// The data file of R: the read goes into a fresh file beside the target, which replaces the
// target only once everything is written, so a failed read never costs the user an existing
// file. Whatever is not committed is removed again. A target that is not a regular file (a
// device, a pipe) is written in place, as nothing beside it may be created or renamed; so is an
// existing file where no new file can be made or renamed beside it, once the read succeeded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/UnfinishedFiles.h"

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { Discard(); }

    // Fails where opening the target for writing would fail: an existing target must be
    // writable and not a directory, and a new one must be creatable.
    bool Open(const std::string& name);
    // Writes all bytes, closes the file and puts it in place of the target. False on any
    // shortfall.
    bool Commit(const uint8_t* data, size_t size);
    // Removes the file being written, unless committed.
    void Discard();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    // Overwrites the existing target from its start and cuts it to `size`, once the disk has
    // room for `size` bytes of it (else the target is left as it was).
    bool WriteInPlace(const uint8_t* data, size_t size);

    File file;
    std::string path;    // the file being written, removed unless committed
    UnfinishedFile unfinished;  // path among the files a second stop signal removes (goes first)
    std::string target;
    bool inPlace = false;  // the existing target is written at commit
    bool existed = false;  // the target is an existing regular file
};
