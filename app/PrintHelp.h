#pragma once
// The answers to --help and --version, which read no file and touch no cable.
#include <string_view>

// True for the first arguments that ask for the help text: --help, -h, -H and -?.
bool AsksForHelp(std::string_view argument);
// True for --version.
bool AsksForVersion(std::string_view argument);
// The banner, the usage text and where to read more.
void PrintHelp();
// The banner's first line and the version of this build.
void PrintVersion();
