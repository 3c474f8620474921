#pragma once
// Fills a simulated device's description from its BSDL file, read by the project's BSDL reader.
#include <string>

#include "sim/SimDeviceDescription.h"

// Returns 0, or 1 with a reason when the file cannot be read.
int LoadSimDeviceFromBsdl(const std::string& path, SimDeviceDescription& description, std::string& reason);
