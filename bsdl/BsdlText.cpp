/*
 * Compares BSDL words through one ASCII-only case fold, so the locale plays no part, and hands
 * number parsing to the base library.
 */
#include "bsdl/BsdlText.h"

#include <climits>
#include <cstddef>

#include "base/Text.h"

namespace {
unsigned char Fold(char c) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and order before ASCII.
    auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
}  // namespace

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return CompareIgnoringCase(a, b) == 0;
}

int CompareIgnoringCase(const std::string& a, const std::string& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // "port" against "PORTS" matches over four bytes, then gives -1 by length.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int DecimalValue(const std::string& text) { return ParseDecimal(text); }
