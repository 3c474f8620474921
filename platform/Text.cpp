/*
 * Compares and trims text byte by byte, each made unsigned first because the character functions
 * accept no negative values.
 */
#include "platform/Text.h"

#include <cctype>

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // Text of nothing but white space leaves begin equal to end and gives an empty string.
    return std::string(text.substr(begin, end - begin));
}
