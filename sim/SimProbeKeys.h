#pragma once
// Readers of the "Simulator" keys the emulated debug probes share: decimal counts and switches,
// each with the key named in its reason.
#include <cstdint>
#include <string>

// The key's trimmed text (empty when absent).
std::string SimProbeKey(const std::string& fcdPath, const char* key);
// A decimal number up to `limit`; absent keeps `value`. 0, or 1 with a reason.
int SimProbeNumber(const std::string& fcdPath, const char* key, uint64_t limit, uint64_t& value, std::string& reason);
// yes or no; absent keeps `value`. 0, or 1 with a reason.
int SimProbeSwitch(const std::string& fcdPath, const char* key, bool& value, std::string& reason);
