#pragma once
// How the emulated CMSIS-DAP probe of Driver=cmsis-dap-sim presents itself, and the failures it
// can be told to show: FCD section "Simulator", keys DapVersion (2: bulk, high speed; 1: HID,
// full speed), DapSerial, DapPacketSize, DapPacketCount, DapRefuse (busy, permission), DapNoJtag
// (yes: SWD only), DapErrorOn (a command byte, e.g. 0x14: the probe answers it with DAP_ERROR),
// DapShortAfter and DapUnplugAfter (packets after which one answer comes cut short, or the
// probe is gone), DapSilentAfter (packets after which it answers nothing).
#include <cstdint>
#include <string>

struct SimDapOptions {
    enum class Refuse : uint8_t { None, Permission, Busy };

    int version = 2;
    uint16_t vid = 0x0d28;  // DAPLink's IDs
    uint16_t pid = 0x0204;
    std::string serial = "BSRDAP01";
    uint32_t packetSize = 512;  // v1 default: 64
    uint32_t packetCount = 8;   // v1 default: 4
    Refuse refuse = Refuse::None;
    bool noJtag = false;
    int errorOn = -1;  // command answered with DAP_ERROR; -1: none
    uint64_t shortAfter = 0;
    uint64_t unplugAfter = 0;
    uint64_t silentAfter = 0;
};

// Reads the keys from `fcdPath` into `options` (absent keys keep theirs). Returns 0, or 1 with a
// reason naming the key.
int LoadSimDapOptions(const std::string& fcdPath, SimDapOptions& options, std::string& reason);
