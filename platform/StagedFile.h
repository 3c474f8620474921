#pragma once
// A file written piece by piece into a new file beside its target (CreateFileBeside: never
// through a link planted under either name), which takes the target's place only at Commit.
// Until then the target stays as it was; whatever is not committed is removed again, also when
// the object goes away.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/UnfinishedFiles.h"

class StagedFile {
public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile() { Discard(); }

    // Creates the new file beside `target`. False, with errno set, when it cannot.
    bool Open(const std::string& target);
    bool IsOpen() const { return file != nullptr; }
    // Appends `size` bytes. False, with errno set, when they cannot all be written.
    bool Write(const char* data, size_t size);
    // Closes the file and puts it in place of the target. False when it cannot (errno set where
    // the system tells); the new file is removed then.
    bool Commit();
    // Closes and removes the new file, unless committed. Safe to call more than once.
    void Discard();

private:
    struct FileCloser {
        void operator()(std::FILE* handle) const { std::fclose(handle); }
    };

    std::unique_ptr<std::FILE, FileCloser> file;
    std::string temp;  // the new file's name while it is not committed
    UnfinishedFile unfinished;  // temp among the files a second stop signal removes (goes first)
    std::string target;
};
