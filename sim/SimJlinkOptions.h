#pragma once
// How the emulated J-Link of Driver=jlink-sim presents itself, and the failures it can be told
// to show: FCD section "Simulator", keys JlinkSerial (one or more decimal serials, comma
// separated: that many probes are connected), JlinkHardware (major hardware version),
// JlinkFreeMemory (bytes), JlinkRefuse (busy, permission), JlinkNoJtag (yes: SWD only),
// JlinkUnplugAfter and JlinkErrorAfter (jaylink_jtag_io calls after which the probe is gone, or
// answers one call with a device error).
#include <cstdint>
#include <string>
#include <vector>

struct SimJlinkOptions {
    enum class Refuse : uint8_t { None, Permission, Busy };

    std::vector<uint32_t> serials{269300001};
    int hardwareMajor = 9;        // J-Link V9: JTAG command version 3
    uint32_t freeMemory = 30000;  // bytes
    uint32_t baseHz = 60000000;   // base clock and smallest divider: at most 15 MHz
    uint16_t minDivider = 4;
    Refuse refuse = Refuse::None;
    bool noJtag = false;
    uint64_t unplugAfter = 0;  // 0: never
    uint64_t errorAfter = 0;   // 0: never
};

// Reads the keys from `fcdPath` into `options` (absent keys keep theirs). Returns 0, or 1 with a
// reason naming the key.
int LoadSimJlinkOptions(const std::string& fcdPath, SimJlinkOptions& options, std::string& reason);
