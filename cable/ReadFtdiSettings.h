#pragma once
// The FTDI cable's keys of the FCD section "Cable", read through `value` (the key's text, empty
// when absent): Layout, Vid, Pid, Serial, Description, Index, Interface, Frequency, SampleEdge,
// LayoutInit, Trst, Srst. A Layout gives the preset's IDs, channel and lines; the other keys
// override them.
#include <functional>
#include <string>

#include "cable/FtdiSettings.h"

// Returns 0, or 1 with the message (its lines, the last without " !") for the first key whose
// value is unusable, e.g. "Bad Cable Frequency".
int ReadFtdiSettings(const std::function<std::string(const char* key)>& value, FtdiSettings& settings,
                     std::string& message);
