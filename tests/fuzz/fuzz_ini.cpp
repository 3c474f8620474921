// The INI lookup under the FCD reader. The input's first byte picks a capacity, its first line
// names a section and key to look up ("section/key"); the rest is the file.
#include <string>

#include "FuzzSupport.h"
#include "platform/Ini.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("ini", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int capacity = static_cast<int>(data[0]) - 8;  // -8 to 247: zero and negative too
    std::string_view text = AsText(data + 1, size - 1);
    const size_t lineEnd = text.find('\n');
    std::string_view first = text.substr(0, lineEnd == text.npos ? text.size() : lineEnd);
    const size_t slash = first.find('/');
    const std::string section(first.substr(0, slash == first.npos ? first.size() : slash));
    const std::string key(slash == first.npos ? std::string_view() : first.substr(slash + 1));
    WriteFuzzFile("in.ini", lineEnd == text.npos ? std::string_view() : text.substr(lineEnd + 1));

    const struct {
        const char* section;
        const char* key;
    } kLookups[] = {{"Chain", "Device"}, {"Flash", "WriteCmd"}, {"Flash", "A0"},
                    {"Cable", "Driver"}, {"Simulator", "Image"}};
    for (const auto& lookup : kLookups) {
        std::string value = IniGetString(lookup.section, lookup.key, "", capacity, "in.ini");
        FUZZ_CHECK(value.size() < static_cast<size_t>(capacity > 0 ? capacity : 1));
        (void)IniGetInt(lookup.section, lookup.key, 0, "in.ini");
        (void)IniHasSection(lookup.section, "in.ini");
    }
    std::string value = IniGetString(section, key, "default value", capacity, "in.ini");
    FUZZ_CHECK(value.size() < static_cast<size_t>(capacity > 0 ? capacity : 1));
    (void)IniGetInt(section, key, -7, "in.ini");
    (void)IniHasSection(section, "in.ini");
    return 0;
}
