#include "sim/SimImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Files.h"

int LoadFlashImage(const std::string& path, size_t size, std::vector<uint8_t>& memory, std::string& reason) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        memory.assign(size, 0xFF);
        return SaveFlashImage(path, memory, reason);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "cannot read flash image " + path + ": " + std::strerror(errno);
        return 1;
    }
    const uintmax_t fileSize = std::filesystem::file_size(path, error);
    if (error) {
        reason = "cannot read flash image " + path + " (" + error.message() + ")";
        return 1;
    }
    if (fileSize != size) {
        reason = "flash image " + path + " holds " + std::to_string(fileSize) + " bytes, the flash " +
                 std::to_string(size);
        return 1;
    }
    memory.assign(size, 0xFF);
    in.read(reinterpret_cast<char*>(memory.data()), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(in.gcount()) != size) {
        reason = "cannot read flash image " + path;
        return 1;
    }
    return 0;
}

int SaveFlashImage(const std::string& path, const std::vector<uint8_t>& memory, std::string& reason) {
    const std::string temporary = path + ".part" + std::to_string(CurrentProcessId());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        if (out) out.flush();
        if (!out) {
            reason = "cannot write flash image " + temporary + ": " + std::strerror(errno);
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (!MoveFileOver(temporary, path)) {
        reason = "cannot replace flash image " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
