#pragma once
// The INI reader that reads the file itself, with the rules of platform/Ini.h. It serves the
// lookups on every system but Windows, where the profile functions do; it is built everywhere so
// that the two can be held to the same table of cases.
#include <string>
#include <vector>

std::string IniFileGetString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, int capacity, const std::string& path);
int IniFileGetInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path);
bool IniFileHasSection(const std::string& section, const std::string& path);
std::vector<std::string> IniFileGetKeys(const std::string& section, const std::string& path);
