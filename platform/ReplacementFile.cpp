#include "platform/ReplacementFile.h"

#include <filesystem>
#include <system_error>

#include "platform/Files.h"

bool ReplacementFile::Open(const std::string& name) {
    target = name;
    const PathKind kind = KindOfPath(name);
    existed = kind == PathKind::Regular;
    if (kind != PathKind::Missing) {
        if (kind == PathKind::Directory) return false;
        if (kind != PathKind::Regular) {
            file.reset(std::fopen(name.c_str(), "wb"));
            return file != nullptr;
        }
        File probe(std::fopen(name.c_str(), "r+b"));  // neither creates nor truncates
        if (probe == nullptr) return false;
        // Replace the file a symbolic link names, not the link.
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(name, error);
        if (error) return false;
        target = resolved.string();
    }
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = target + ".tmp" + std::to_string(CurrentProcessId()) + "." +
                                std::to_string(serial++);
        bool nameTaken = false;
        // The replacement keeps the file's owner where the rights allow (a run under sudo),
        // and its mode.
        file.reset(CreateNewFile(candidate, existed ? &target : nullptr, nameTaken));
        if (file == nullptr) {
            if (nameTaken) continue;
            break;
        }
        path = std::move(candidate);
        unfinished.Remember(path);
        return true;
    }
    // No file fits beside the target (a name near the length limit, a folder closed to new
    // files): an existing target is written in place once the read succeeded, a new one is
    // made under its own name and removed again when the read fails.
    if (existed) {
        inPlace = true;
        return true;
    }
    bool nameTaken = false;
    file.reset(CreateNewFile(target, nullptr, nameTaken));
    if (file == nullptr) return false;
    path = target;
    unfinished.Remember(path);
    return true;
}

bool ReplacementFile::Commit(const uint8_t* data, size_t size) {
    if (inPlace) return WriteInPlace(data, size);
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) return false;
    if (path.empty()) return true;  // written in place
    if (!MoveFileOver(path, target)) {
        // A folder that takes new files but keeps others' files in place (sticky, as /tmp):
        // an existing target that may be written is written in place.
        Discard();
        return existed && WriteInPlace(data, size);
    }
    unfinished.Forget();
    path.clear();
    return true;
}

void ReplacementFile::Discard() {
    file.reset();
    if (!path.empty()) std::remove(path.c_str());
    unfinished.Forget();
    path.clear();
}

bool ReplacementFile::WriteInPlace(const uint8_t* data, size_t size) {
    File out(std::fopen(target.c_str(), "r+b"));
    if (out == nullptr) return false;
    // Room for the new contents first: on a full disk the old file stays as it was.
    if (!ReserveFileSpace(out.get(), size)) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, out.get()) == size;
    if (!written || std::fflush(out.get()) != 0) return false;
    if (!TruncateFile(out.get(), size)) return false;
    return std::fclose(out.release()) == 0;
}
