/*
 * Judges the path from its metadata without opening it, kind before size; links are followed, a
 * file of exactly maxBytes passes, and a size that cannot be read raises no problem.
 */
#include "platform/InputFile.h"

#include <filesystem>
#include <system_error>

std::string InputFileProblem(const std::string& path, uint64_t maxBytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return {};
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > maxBytes) return "larger than " + std::to_string(maxBytes) + " bytes";
    return {};
}
