#include "sim/SimDeviceFromBsdl.h"

int LoadSimDeviceFromBsdl(const std::string& path, SimDeviceDescription&, std::string& reason) {
    reason = "cannot read BSDL file " + path + " for the simulated board (no BSDL reader in this build)";
    return 1;
}
