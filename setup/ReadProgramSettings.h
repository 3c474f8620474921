#pragma once
// The [Flash] keys that choose how the chip is programmed and waited for: Poll, PollWrite,
// SkipBlank, Program and BufferSize.
#include <string>

#include "flash/ProgramSettings.h"

// Reads the keys of the FCD file at `path` for a flash `dataWidth` bytes wide. 0, or 1 after
// printing the message that names the key at fault.
int ReadProgramSettings(const std::string& path, int dataWidth, ProgramSettings& settings);
