#pragma once
// The version the banner shows.
inline constexpr const char kVersionText[] = "0.8a";

// Prints the two banner lines and an empty line.
void PrintBanner();
