#pragma once
// The gated console print every subsystem uses. The text is printed unchanged (never used as a
// format) when `level` is 0 or less, or when debug mode is on.
#include <string>

void PrintMessage(const char* text, int level);
// The form for a text the caller has just built; the string is released after printing.
void PrintMessage(std::string text, int level);
