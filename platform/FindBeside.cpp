#include "platform/FindBeside.h"

#include <filesystem>
#include <system_error>

namespace {
// The folder of `namingFile` joined with `path`, with the separator the naming file's path was
// written with (Windows takes both; "board/demo.bsd" stays so there rather than "board\demo.bsd").
std::string JoinAsWritten(const std::string& namingFile, const std::filesystem::path& folder,
                          const std::string& path) {
    const std::string head = folder.string();
    if (!head.empty() && (head.back() == '/' || head.back() == '\\')) return head + path;
    if (head.size() < namingFile.size() && namingFile.compare(0, head.size(), head) == 0 &&
        (namingFile[head.size()] == '/' || namingFile[head.size()] == '\\'))
        return head + namingFile[head.size()] + path;
    return (folder / path).string();
}
}  // namespace

std::string FindBeside(const std::string& path, const std::string& namingFile) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty() || fs::path(path).is_absolute() || fs::exists(fs::symlink_status(path, error))) return path;
    const fs::path folder = fs::path(namingFile).parent_path();
    if (folder.empty()) return path;
    const std::string beside = JoinAsWritten(namingFile, folder, path);
    return fs::exists(beside, error) ? beside : path;
}
