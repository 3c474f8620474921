#include "platform/ListUsbDevices.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One line of a sysfs attribute file, without its line break; empty when absent.
std::string ReadAttribute(const std::filesystem::path& dir, const char* name) {
    std::ifstream file(dir / name);
    std::string line;
    if (!file || !std::getline(file, line)) return {};
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

bool ParseHex16(const std::string& text, uint16_t& value) {
    if (text.empty() || text.size() > 4) return false;
    unsigned result = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        result = result * 16 + static_cast<unsigned>(digit);
    }
    value = static_cast<uint16_t>(result);
    return true;
}

int ParseSmallDecimal(const std::string& text) {
    if (text.empty() || text.size() > 4) return -1;
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        result = result * 10 + (c - '0');
    }
    return result;
}

}  // namespace

// Every USB device in /sys/bus/usb/devices (interfaces, which have no idVendor, skipped).
std::vector<FtdiDeviceInfo> ListUsbDevices() {
    std::vector<FtdiDeviceInfo> devices;
    std::error_code error;
    std::filesystem::directory_iterator it("/sys/bus/usb/devices", error);
    if (error) return devices;
    for (const auto& entry : it) {
        const std::filesystem::path dir = entry.path();
        FtdiDeviceInfo info;
        if (!ParseHex16(ReadAttribute(dir, "idVendor"), info.vid) ||
            !ParseHex16(ReadAttribute(dir, "idProduct"), info.pid))
            continue;
        info.serial = ReadAttribute(dir, "serial");
        info.description = ReadAttribute(dir, "product");
        const int bus = ParseSmallDecimal(ReadAttribute(dir, "busnum"));
        const int dev = ParseSmallDecimal(ReadAttribute(dir, "devnum"));
        if (bus >= 0 && dev >= 0) {
            char node[40];
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, dev);
            info.node = node;
            info.accessible = access(node, R_OK | W_OK) == 0;
        }
        devices.push_back(std::move(info));
    }
    return devices;
}

