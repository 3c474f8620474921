#include "setup/CableFactory.h"

#include <array>

#include "platform/PortBackEnds.h"
#include "sim/SimPortIo.h"

namespace {
// Stands in for a driver this build lacks: it cannot be opened and moves nothing.
class UnavailablePortIo : public PortIo {
public:
    explicit UnavailablePortIo(const char* driverName) : name(driverName) {}
    int Open(std::string& reason) override {
        reason = "driver " + name + " not available in this build";
        return 1;
    }
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0; }

private:
    std::string name;
};

std::unique_ptr<PortIo> MakeParport(const CableConfig& config) {
    return MakeParallelPortIo(config.address);
}
std::unique_ptr<PortIo> MakePpdev(const CableConfig& config) { return MakePpdevPortIo(config.device); }
std::unique_ptr<PortIo> MakeRemote(const CableConfig& config) {
    return MakeRemotePortIo(config.host, config.port);
}
std::unique_ptr<PortIo> MakeSim(const CableConfig& config) { return MakeSimPortIo(config); }

struct BackEnd {
    CableDriver driver;
    std::unique_ptr<PortIo> (*make)(const CableConfig&);
};

// One line per driver.
constexpr std::array<BackEnd, 4> kBackEnds{{
    {CableDriver::Parport, MakeParport},
    {CableDriver::Ppdev, MakePpdev},
    {CableDriver::Remote, MakeRemote},
    {CableDriver::Sim, MakeSim},
}};
}  // namespace

std::unique_ptr<PortIo> MakePortIo(const CableConfig& config) {
    for (const BackEnd& backEnd : kBackEnds)
        if (backEnd.driver == config.driver) return backEnd.make(config);
    return nullptr;
}
