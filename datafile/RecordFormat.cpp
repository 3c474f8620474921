/*
 * Judges a data file by its path alone, without opening it; both lookups share Extension and so
 * agree on what the extension is.
 */
#include "datafile/RecordFormat.h"

#include <cctype>
#include <string>

namespace {

// The extension after the last dot of the file name, in lower case; empty without one.
std::string Extension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A name that merely starts with a dot, such as ".hex", has no extension. Neither has
    // "a.b/data", since the directory was cut off above.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension;
    // The cast matters because tolower is undefined for negative char values other than EOF.
    for (char c : name.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

RecordFormat RecordFormatOf(std::string_view path) {
    const std::string extension = Extension(path);
    if (extension == "hex" || extension == "ihex") return RecordFormat::IntelHex;
    if (extension == "srec" || extension == "s19" || extension == "s28" || extension == "s37" ||
        extension == "mot")
        return RecordFormat::SRecord;
    return RecordFormat::Raw;
}

int SRecordAddressBytesOf(std::string_view path) {
    const std::string extension = Extension(path);
    if (extension == "s28") return 3;
    if (extension == "s37") return 4;
    return 2;
}
