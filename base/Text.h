#pragma once
// Small ASCII text helpers shared by the readers of names, keys and options.
#include <cstdint>
#include <string>
#include <string_view>

// Equal after mapping the letters A-Z onto a-z.
bool EqualNoCase(std::string_view a, std::string_view b);
// The text without the white space at either end.
std::string Trim(std::string_view text);
// Signed decimal: leading white space, an optional sign, digits; stops at the first other
// character, 0 without digits. Values beyond 32 bits saturate at INT32_MIN / INT32_MAX.
int32_t ParseDecimal(std::string_view text);
// A whole number as an option value: leading white space, an optional sign, then decimal digits
// or 0x and hexadecimal digits, and nothing after them. Saturates like ParseDecimal, so every
// decimal value keeps the meaning ParseDecimal gives it. False, `value` untouched, for anything
// else (no digits, a letter or blank after them).
bool ParseWholeNumber(std::string_view text, int32_t& value);
// An unsigned 64-bit number: decimal digits (hexadecimal with `hexDefault`), or 0x and
// hexadecimal digits, and nothing else. False, `value` untouched, for anything else and on
// overflow.
bool ParseUnsigned64(std::string_view text, uint64_t& value, bool hexDefault);
// The value without a trailing comment: from the first ';' that starts the value or follows a
// blank, then trimmed.
std::string StripComment(std::string_view value);
// A count in decimal with a comma between groups of three digits: 65229 -> "65,229".
std::string GroupedDecimal(uint64_t value);
