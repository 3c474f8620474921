#pragma once
// Every USB device the system lists (on Linux from /sys/bus/usb/devices; empty elsewhere), with
// its node and whether this user may open it: what the USB cables name in their messages.
#include <vector>

#include "platform/FtdiDeviceInfo.h"

std::vector<FtdiDeviceInfo> ListUsbDevices();
