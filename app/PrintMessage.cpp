/*
 * Defines the shared runOptions, whose debugMode decides whether text of a level above 0 reaches
 * stdout through either overload.
 */
#include "app/PrintMessage.h"

#include <cstdio>
#include <cstring>

#include "app/RunOptions.h"

RunOptions runOptions;

void PrintMessage(const char* text, int level) {
    if (text == nullptr) return;
    if (level > 0 && !runOptions.debugMode) return;
    std::fwrite(text, 1, std::strlen(text), stdout);
}

void PrintMessage(std::string text, int level) {
    if (level > 0 && !runOptions.debugMode) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
}
