#pragma once
// Text helpers of the BSDL reader: ASCII case folding, comparison and decimal values.
#include <string>

// Bytes equal after mapping A-Z onto a-z.
bool EqualIgnoringCase(const std::string& a, const std::string& b);
// -1, 0 or +1: bytes compared unsigned after case mapping, the first difference decides, a
// leading part orders before the longer text.
int CompareIgnoringCase(const std::string& a, const std::string& b);
// Leading white space, optional sign, digits; 0 when the text does not start with a number.
// Values beyond the int range saturate at INT_MIN / INT_MAX.
int DecimalValue(const std::string& text);
// The white-space bytes that separate tokens: blank, tab, line feed, vertical tab, form feed,
// carriage return. Inline: the reader asks it for every byte of the text.
inline bool IsTokenSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
