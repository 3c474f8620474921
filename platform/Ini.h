#pragma once
// INI lookups with the behaviour of the Windows profile functions: section and key names compared
// ignoring case, blanks around names and values trimmed, lines starting with ';' ignored, the
// first matching section and key win, a missing file reads as empty everywhere.
#include <cstdint>
#include <string>
#include <vector>

// The largest FCD file the tool and the simulated board look keys up in (each lookup reads the
// whole file; real ones hold a few KiB): a larger one, or one that never ends, is refused first.
constexpr uint64_t kMaxFcdBytes = 1024 * 1024;

// The key's value cut to capacity - 1 characters; `defaultValue` (also cut) when the file, the
// section or the key is missing. A key present with an empty value gives the empty text.
std::string IniGetString(const std::string& section, const std::string& key,
                         const std::string& defaultValue, int capacity, const std::string& path);

// The value read as a signed decimal integer (leading digits; 0 when it has none);
// `defaultValue` when the key is missing.
int IniGetInt(const std::string& section, const std::string& key, int defaultValue,
              const std::string& path);

// Whether the section exists in the file at all.
bool IniHasSection(const std::string& section, const std::string& path);

// The key names of the first section named `section`, in file order, repeats included (a key
// given twice appears twice). Empty when the file or the section is missing.
std::vector<std::string> IniGetKeys(const std::string& section, const std::string& path);
