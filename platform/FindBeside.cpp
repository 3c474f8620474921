#include "platform/FindBeside.h"

#include <filesystem>
#include <system_error>

std::string FindBeside(const std::string& path, const std::string& namingFile) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty() || fs::path(path).is_absolute() || fs::exists(fs::symlink_status(path, error))) return path;
    const fs::path folder = fs::path(namingFile).parent_path();
    if (folder.empty()) return path;
    const fs::path beside = folder / path;
    return fs::exists(beside, error) ? beside.string() : path;
}
