#pragma once
// The DapTransport over the real USB libraries, linked dynamically: CMSIS-DAP v2 through
// libusb-1.0, v1 through hidapi, whichever this build has (null when it has neither).
#include <memory>
#include <string>

#include "platform/DapTransport.h"

// Whether this build drives v2 probes (libusb-1.0) and v1 probes (hidapi).
bool DapBulkAvailable();
bool DapHidAvailable();
std::unique_ptr<DapTransport> MakeUsbDapTransport();
// Why Driver=cmsis-dap cannot be opened in a build without either library.
std::string UsbDapMissingReason();
