/*
 * Answers the INI interface by handing each lookup unchanged to the reader that parses the file
 * itself; nothing is cached here, so an edit to the file shows at the next call.
 */
#include "platform/Ini.h"

#include "platform/IniFileReader.h"

std::string IniGetString(const std::string& section, const std::string& key,
                         const std::string& defaultValue, int capacity, const std::string& path) {
    return IniFileGetString(section, key, defaultValue, capacity, path);
}

int IniGetInt(const std::string& section, const std::string& key, int defaultValue,
              const std::string& path) {
    return IniFileGetInt(section, key, defaultValue, path);
}

bool IniHasSection(const std::string& section, const std::string& path) {
    return IniFileHasSection(section, path);
}

std::vector<std::string> IniGetKeys(const std::string& section, const std::string& path) {
    return IniFileGetKeys(section, path);
}
