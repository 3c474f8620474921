#pragma once
// Small ASCII text helpers shared by the readers of names, keys and options.
#include <string>
#include <string_view>

// Equal after mapping the letters A-Z onto a-z.
bool EqualNoCase(std::string_view a, std::string_view b);
// The text without the white space at either end.
std::string Trim(std::string_view text);
