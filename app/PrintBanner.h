#pragma once
// The version the banner shows.
inline constexpr const char kVersionText[] = "0.8a";

#include <string>

// The banner's first line, with its line end.
std::string BannerLine();
// Prints the two banner lines and an empty line.
void PrintBanner();
