#pragma once
// The GPIO cable's keys of the FCD section "Cable", read through `value` (the key's text, empty
// when absent): Chip, Tck, Tms, Tdi, Tdo, Trst, Srst, Delay.
#include <functional>
#include <string>

#include "cable/GpioSettings.h"

// Returns 0, or 1 with the message (its lines, the last without " !") for the first key whose
// value is unusable or missing, e.g. "Bad Cable Tck".
int ReadGpioSettings(const std::function<std::string(const char* key)>& value, GpioSettings& settings,
                     std::string& message);
