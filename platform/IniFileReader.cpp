/*
 * Answers INI lookups by reading the file from the start on each call, with no state kept between
 * calls. One walk serves the value lookups and the section test, told apart by whether a key is
 * passed; the key listing has its own walk because it must go on past the first match. Both walks
 * stop at the next header once the wanted section has been read.
 */
#include "platform/IniFileReader.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <optional>
#include <vector>

#include "base/Text.h"

namespace {

// Walks the file once. Finds the first section named `section`; when `key` is given, the first
// key of that name inside it. Returns the value, or nothing when missing.
std::optional<std::string> Find(const std::string& section, const std::string* key,
                                const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(in, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            // The next header ends the search, so a key that stands only in a second section of
            // the same name is not found.
            if (sectionSeen) return key == nullptr ? std::optional<std::string>("") : std::nullopt;
            size_t close = trimmed.find(']');
            // For "[Chain]" the bracket is at 6, so 5 characters from position 1 give "Chain";
            // without a closing bracket the rest of the line is the name.
            std::string name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = EqualNoCase(name, section);
            if (inSection) {
                sectionSeen = true;
                if (key == nullptr) return std::string();
            }
            continue;
        }
        if (!inSection || key == nullptr) continue;
        // The first equals sign splits the line: "a=b=c" is key "a" with value "b=c".
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        if (EqualNoCase(Trim(trimmed.substr(0, equals)), *key)) return Trim(trimmed.substr(equals + 1));
    }
    if (key == nullptr && sectionSeen) return std::string();
    return std::nullopt;
}

std::string Cut(const std::string& text, int capacity) {
    if (capacity <= 0) return std::string();
    // The limit counts a terminating zero as a C buffer would: capacity 4 cuts "abcdef" to "abc",
    // and capacity 1 leaves nothing.
    if (text.size() > static_cast<size_t>(capacity - 1)) return text.substr(0, static_cast<size_t>(capacity - 1));
    return text;
}

}  // namespace

std::string IniFileGetString(const std::string& section, const std::string& key,
                             const std::string& defaultValue, int capacity, const std::string& path) {
    std::optional<std::string> value = Find(section, &key, path);
    return Cut(value ? *value : defaultValue, capacity);
}

int IniFileGetInt(const std::string& section, const std::string& key, int defaultValue,
                  const std::string& path) {
    std::optional<std::string> value = Find(section, &key, path);
    // The default stands in only for a missing key; a key with an empty value still goes to the
    // parser.
    if (!value) return defaultValue;
    return ParseDecimal(*value);
}

bool IniFileHasSection(const std::string& section, const std::string& path) {
    return Find(section, nullptr, path).has_value();
}

std::vector<std::string> IniFileGetKeys(const std::string& section, const std::string& path) {
    std::vector<std::string> keys;
    std::ifstream in(path, std::ios::binary);
    if (!in) return keys;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            if (inSection) break;  // only the first section of the name counts
            size_t close = trimmed.find(']');
            inSection = EqualNoCase(Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        size_t equals = trimmed.find('=');
        if (equals != std::string::npos) keys.push_back(Trim(trimmed.substr(0, equals)));
    }
    return keys;
}
