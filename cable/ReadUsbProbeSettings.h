#pragma once
// A debug probe's keys of the FCD section "Cable", read through `value` (the key's text, empty
// when absent): Serial, Frequency (Hz), Trst and Srst (yes or no), and with `withIds` Vid and Pid
// (hexadecimal). A J-Link's Serial is its decimal serial number (`decimalSerial`).
#include <functional>
#include <string>

#include "cable/UsbProbeSettings.h"

// Returns 0, or 1 with the message (no " !") for the first key whose value is unusable, e.g.
// "Bad Cable Frequency".
int ReadUsbProbeSettings(const std::function<std::string(const char* key)>& value, bool withIds,
                         bool decimalSerial, UsbProbeSettings& settings, std::string& message);
