#pragma once
// Reads a BSDL file into a device: the entry every user of the reader takes.
#include <string>

#include "device/BsdlDevice.h"

// Clears `device` and fills it from the file at `path` (bsdl/BsdlReader.h). Returns 0 on
// success, else the reader's non-zero result (1, or -1 / +1 after a mismatch); 1 without a
// message when the file cannot be read. `stopLine`, when given, receives the line of the file
// where reading stopped (0 when the file could not be read).
int ReadBsdlFile(const std::string& path, BsdlDevice& device, const char* package = nullptr,
                 int* stopLine = nullptr);
