#pragma once
// The tool's console: every message, listing and progress display goes through here to the
// installed sink (standard output unless a test installs another). Messages carry a level: a
// level of 0 or less is always printed, a higher one only in debug mode. Text is printed
// unchanged, never used as a format.
#include <string>
#include <string_view>

class ConsoleSink;

void PrintMessage(const char* text, int level);
// The form for a text the caller has just built; the string is released after printing.
void PrintMessage(std::string text, int level);
// Text printed whatever the level (listings, the progress display).
void ConsoleWrite(std::string_view text);
// Hands what was printed on (standard output is flushed).
void ConsoleFlush();

// The debug flag (-d): off until the command line sets it.
void SetDebugMode(bool on);
bool DebugMode();

// Installs `sink` (null: standard output again) and returns the one it replaces.
ConsoleSink* SetConsoleSink(ConsoleSink* sink);
