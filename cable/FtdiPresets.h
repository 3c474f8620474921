#pragma once
// The adapters the FTDI cable knows by name (FCD key "Layout"), and the text forms of their
// lines as the keys "Trst" and "Srst" take them.
#include <span>
#include <string>
#include <string_view>

#include "cable/FtdiLayout.h"

std::span<const FtdiLayout> FtdiPresets();
// The preset of that name (letter case ignored), or null.
const FtdiLayout* FindFtdiPreset(std::string_view name);

// A line's wiring: "-" (none), or items separated by commas: "data M", "oe M", "noe M" (see
// FtdiSignal), a bare mask M (the first is the data pins, a second the output enable: "oe"
// when it equals the first, else "noe"), "low" or "high" (the active level; low when not
// given).
// Masks are 16-bit hexadecimal, 0x optional. False on any other text.
bool ParseFtdiSignal(std::string_view text, FtdiSignal& signal);
// "value,direction", both 16-bit hexadecimal. False on any other text.
bool ParseFtdiInit(std::string_view text, uint16_t& value, uint16_t& direction);
