#include "platform/Ini.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/IniFileReader.h"
#include "base/Text.h"

namespace {
// The profile functions look a name without a folder up in the Windows folder, not the working
// folder: they get the file's full path.
std::string FullPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.string();
}

// Room for the section names of any FCD file.
constexpr int kNamesCapacity = 1 << 16;
}  // namespace

std::string IniGetString(const std::string& section, const std::string& key,
                         const std::string& defaultValue, int capacity, const std::string& path) {
    if (capacity <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '\0');
    const DWORD length =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                 static_cast<DWORD>(capacity), FullPath(path).c_str());
    return std::string(buffer.data(), length < static_cast<DWORD>(capacity) ? length : capacity - 1);
}

int IniGetInt(const std::string& section, const std::string& key, int defaultValue,
              const std::string& path) {
    const std::string file = FullPath(path);
    const int value =
        static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, file.c_str()));
    // The profile function wraps a decimal number beyond 32 bits (4294967298 reads as 2); such a
    // number saturates instead, as on every other system, so it is refused rather than taken.
    char text[64] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", text, sizeof text, file.c_str());
    const std::string trimmed = Trim(text);
    const bool hex = trimmed.size() > 1 && trimmed[0] == '0' && (trimmed[1] == 'x' || trimmed[1] == 'X');
    const int32_t decimal = ParseDecimal(trimmed);
    if (!hex && (decimal == INT32_MAX || decimal == INT32_MIN)) return decimal;
    return value;
}

bool IniHasSection(const std::string& section, const std::string& path) {
    // Every section name, each ended by a zero byte, the list by a second one.
    std::vector<char> names(kNamesCapacity, '\0');
    const DWORD length = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                                        FullPath(path).c_str());
    for (size_t at = 0; at < length && names[at] != '\0';) {
        const std::string name(&names[at]);
        if (EqualNoCase(name, section)) return true;
        at += name.size() + 1;
    }
    return false;
}

// The profile functions list a section's keys only with their values and merge sections of one
// name; the key list (for the checks of the names in a section) comes from the file reader.
std::vector<std::string> IniGetKeys(const std::string& section, const std::string& path) {
    return IniFileGetKeys(section, path);
}
